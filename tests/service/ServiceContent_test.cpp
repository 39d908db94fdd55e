// The content folder made by scripts/make-content.sh, served by the real service: every listed
// video resolves to a playable FLV (Sorenson H.263 + MP3, and one H.264 + AAC 1280x720) and the
// images are real GIFs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

#include "service/ServiceHarness.h"
#include "support/TestMedia.h"

namespace {

// Runs ffprobe with csv=p=0, so each answer is bare comma-separated values, one line per stream or
// format, each ending in a newline. The path is wrapped in single quotes for the shell.
std::string Probe(const std::string& path, const std::string& entries) {
    return RunCommand("ffprobe -v error -show_entries " + entries + " -of csv=p=0 '" + path + "'");
}

// Maps every entry under dir, folders included, to its modification time in nanoseconds. Comparing
// two such maps catches any entry that a second script run rewrote, added or removed.
std::map<std::string, int64_t> ModificationTimes(const std::string& dir) {
    std::map<std::string, int64_t> times;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st {};
        // The stat result is not checked; st starts zeroed, so an entry that cannot be read
        // records 0.
        stat(entry.path().c_str(), &st);
        // Seconds and nanoseconds are folded into one number; for example, 5 s and 20 ns give
        // 5000000020.
        times[entry.path().string()] = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return times;
}

TEST(ServiceContent, GeneratedFolderServesPlayableVideos) {
    TempDir dir;
    std::string content = dir.Path() + "/content";
    int status = -1;
    std::string log = RunCommand(
        "bash '" + RepoPath("scripts/make-content.sh") + "' '" + content + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << log;

    // A second run keeps everything as it is.
    auto before = ModificationTimes(content);
    log = RunCommand("bash '" + RepoPath("scripts/make-content.sh") + "' '" + content + "' 2>&1",
                     &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(ModificationTimes(content), before);

    for (const char* gif : {"/img/bg.gif", "/img/Delete.gif", "/buff.gif"}) {
        EXPECT_EQ(Probe(content + gif, "stream=codec_name"), "gif\n") << gif;
    }

    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--port", "0", "--content", content})) << service.Output();
    std::string channels = HttpGet(service.Port(), "/qelomedia3.0/GetNewChannels.php").body;
    // Channel ids come from the channel.php links on the channel list. Each channel page's
    // qeloplay: links then give video ids, which run up to the '|' before the title. The set drops
    // ids that appear on several pages.
    static const std::regex kChannel(R"(channel\.php\?id=(\w+))");
    static const std::regex kPlay(R"(qeloplay:([\w-]+)\|)");
    std::set<std::string> videos;
    for (auto c = std::sregex_iterator(channels.begin(), channels.end(), kChannel);
         c != std::sregex_iterator(); ++c) {
        std::string page =
            HttpGet(service.Port(), "/qelomedia3.0/channel.php?id=" + (*c)[1].str()).body;
        for (auto p = std::sregex_iterator(page.begin(), page.end(), kPlay);
             p != std::sregex_iterator(); ++p) {
            videos.insert((*p)[1].str());
        }
    }
    // The test needs at least six distinct videos, and exactly one of them must be the H.264 clip.
    ASSERT_GE(videos.size(), 6u) << channels;
    EXPECT_EQ(videos.count("hd720-h264"), 1u) << channels;

    for (const std::string& id : videos) {
        SCOPED_TRACE(id);
        std::string location =
            HttpGet(service.Port(), "/qelomedia3.0/getflvpath.php?link=" + id).body;
        // The resolver's whole body is taken as the stream address. HttpGetUrl returns status -1
        // unless it is a loopback address, so the next assertion catches that case.
        HttpAnswer flv = HttpGetUrl(location);
        ASSERT_EQ(flv.status, 200) << location;
        std::string copy = dir.Path() + "/" + id + ".flv";
        WriteFile(copy, flv.body);
        EXPECT_EQ(Probe(copy, "format=format_name"), "flv\n");
        // Stream order follows the first tags, so compare the set of streams.
        std::istringstream lines(Probe(copy, "stream=codec_type,codec_name,width,height"));
        std::set<std::string> streams;
        for (std::string line; std::getline(lines, line);) streams.insert(line);
        const std::set<std::string> expected =
            id == "hd720-h264" ? std::set<std::string>{"h264,video,1280,720", "aac,audio"}
                               : std::set<std::string>{"flv1,video,320,240", "mp3,audio"};
        EXPECT_EQ(streams, expected);
        // atof gives 0 for empty output, which then fails the lower bound.
        double seconds = std::atof(Probe(copy, "format=duration").c_str());
        EXPECT_GE(seconds, 9.5);
        EXPECT_LE(seconds, 61.0);

        HttpAnswer thumb = HttpGet(service.Port(), "/qelomedia3.0/thumbs/" + id + ".jpg");
        ASSERT_EQ(thumb.status, 200);
        // The thumbnail must start with the JPEG start-of-image marker, bytes FF D8.
        EXPECT_EQ(thumb.body.compare(0, 2, "\xFF\xD8"), 0) << "not a JPEG";
    }
}

}  // namespace
