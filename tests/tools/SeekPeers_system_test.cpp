// Starting playback at a time over HTTP from real peers: nginx with Range, nginx's FLV module with
// ranges off (a Range gets the whole file, so the seek asks with "start="), and a server with
// neither (the seek reads on, or from the start, to its position). Each row checks the first
// picture and the sound at the target like the seek table, and that from the key frame on the
// packets played are those of the same seek in the local file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service/ServiceHarness.h"
#include "support/FaultHttpServer.h"
#include "support/NginxServer.h"
#include "support/PlayRun.h"
#include "support/SeekRows.h"
#include "support/SkipUnless.h"
#include "tools/media/FlvTagWalk.h"

namespace {

constexpr int kRunsAtOnce = 6;

enum class Peer { NginxRange, NginxFlv, Neither };

struct Row {
    const char* name;
    Peer peer;
    SeekCodec codec;
    double targetFraction;  // of the duration; > 1 is past the end
    bool indexed;
};

// Pairwise over the peer, the codec, the target and the key-frame table.
const Row kRows[] = {
    {"range-h263-10", Peer::NginxRange, SeekCodec::H263, 0.1, false},
    {"range-h264-50-indexed", Peer::NginxRange, SeekCodec::H264, 0.5, true},
    {"range-h263-past-indexed", Peer::NginxRange, SeekCodec::H263, 3.0, true},
    {"flv-h263-0-indexed", Peer::NginxFlv, SeekCodec::H263, 0.0, true},
    {"flv-h264-10-indexed", Peer::NginxFlv, SeekCodec::H264, 0.1, true},
    {"flv-h263-50", Peer::NginxFlv, SeekCodec::H263, 0.5, false},
    {"flv-h264-99", Peer::NginxFlv, SeekCodec::H264, 0.99, false},
    {"neither-h264-0", Peer::Neither, SeekCodec::H264, 0.0, false},
    {"neither-h263-99-indexed", Peer::Neither, SeekCodec::H263, 0.99, true},
    {"neither-h264-past", Peer::Neither, SeekCodec::H264, 3.0, false},
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string FileName(SeekCodec codec, bool indexed) {
    return std::string(SeekCodecName(codec)) + (indexed ? "-indexed" : "") + ".flv";
}

TEST(SeekPeersTest, SeeksOverNginxAndAServerWithoutRangesMatchTheLocalFile) {
    QZ_SKIP_UNLESS(!NginxServer::Program().empty(),
                   "nginx is not installed (scripts/setup.sh installs nginx-light)");
    TempDir content;
    using Kind = std::pair<SeekCodec, bool>;  // the codec, and whether the file has its table
    std::map<Kind, std::string> media;
    std::map<Kind, FlvWalk> walks;
    std::map<Kind, std::unique_ptr<FaultHttpServer>> plainServers;
    for (SeekCodec codec : {SeekCodec::H263, SeekCodec::H264}) {
        for (bool indexed : {false, true}) {
            const Kind kind{codec, indexed};
            media[kind] = MakeSeekMedia(codec, indexed);
            ASSERT_FALSE(media[kind].empty()) << "ffmpeg could not make the media";
            walks[kind] = WalkFlvFile(media[kind]);
            ASSERT_TRUE(walks[kind].error.empty()) << walks[kind].error;
            std::filesystem::copy_file(media[kind],
                                       content.Path() + "/" + FileName(codec, indexed));
            // Neither Range nor "start=": it sends the whole file to every request.
            plainServers[kind] = std::make_unique<FaultHttpServer>(ReadBytes(media[kind]));
            ASSERT_TRUE(plainServers[kind]->Ok());
        }
    }
    NginxServer nginx(content.Path());
    ASSERT_TRUE(nginx.Ok()) << nginx.Errors();

    // Every row twice: over its peer, and the same seek in the local file.
    std::vector<SeekCase> cases;
    for (const Row& row : kRows) {
        const Kind kind{row.codec, row.indexed};
        SeekCase c;
        c.name = row.name;
        c.indexed = row.indexed;
        c.media = media[kind];
        ASSERT_TRUE(AimSeekCase(&c, walks[kind], row.targetFraction)) << row.name;
        const std::string name = FileName(row.codec, row.indexed);
        c.location = row.peer == Peer::NginxRange ? nginx.RangeUrl(name)
                     : row.peer == Peer::NginxFlv ? nginx.FlvUrl(name)
                                                  : plainServers[kind]->Url("/" + name);
        cases.push_back(c);
        c.name += "-local";
        c.location = c.media;
        cases.push_back(c);
    }
    // Runs play in real time to the end: batches of runs of about the same length.
    std::vector<size_t> order(cases.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return cases[a].startSeconds < cases[b].startSeconds;
    });
    std::vector<std::map<std::string, std::string>> stats(cases.size());
    RunPlaysInBatches(
        order.size(), kRunsAtOnce, [&](size_t i) { return StartSeekRun(cases[order[i]]); },
        [&](size_t i, const PlayRun& run) {
            CheckSeekRun(cases[order[i]], run);
            stats[order[i]] = run.stats;
        });
    for (size_t i = 0; i < cases.size(); i += 2) {
        SCOPED_TRACE(cases[i].name);
        for (const char* key : {"audio_packets", "video_packets", "start_position_ms"}) {
            EXPECT_EQ(stats[i][key], stats[i + 1][key]) << key;
            EXPECT_FALSE(stats[i][key].empty()) << key;
        }
    }
    // The FLV module's rows got their bytes through "start=" (not by reading on from byte 0).
    const std::string log = nginx.AccessLog();
    for (const Row& row : kRows) {
        if (row.peer != Peer::NginxFlv || row.targetFraction == 0) continue;
        const std::string asked = "GET /flv/" + FileName(row.codec, row.indexed) + "?start=";
        EXPECT_NE(log.find(asked), std::string::npos) << row.name << "\n" << log;
    }
}

}  // namespace
