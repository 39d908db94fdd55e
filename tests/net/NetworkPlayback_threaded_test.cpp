// A whole video played through the application's pipeline and player (qelozy-play) from a local
// HTTP server, over both transports and with two ring sizes: it must play to its end with the same
// packets and the same pictures as the local file. The runs are separate processes and run side by
// side, since each plays in real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FaultHttpServer.h"
#include "support/PictureFolder.h"
#include "support/SkipUnless.h"
#include "support/TestMedia.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct PlayerRun {
    std::string name;
    std::string location;
    std::string config;  // config.db text
    pid_t pid = -1;
    std::string folder;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A number of the --stats line; -1 when it has none.
long StatOf(const std::string& statsLine, const std::string& key) {
    const std::string quoted = "\"" + key + "\": ";
    const size_t at = statsLine.find(quoted);
    return at == std::string::npos ? -1 : std::atol(statsLine.c_str() + at + quoted.size());
}

// The counters of --stats that depend on the data only (not on timing). A picture late on a busy
// machine is dropped instead of drawn, so drawn and dropped count together.
std::string Counters(const std::string& statsLine) {
    std::string counters;
    long shown = 0;
    for (const char* key : {"open", "error", "audio_packets", "video_packets", "video_decoded",
                            "audio_blocks", "audio_samples", "video_drawn", "frames_dropped"}) {
        const std::string quoted = std::string("\"") + key + "\": ";
        const size_t at = statsLine.find(quoted);
        if (at == std::string::npos) return "no stats: " + statsLine;
        const size_t end = statsLine.find_first_of(",}", at);
        if (std::string(key) == "video_drawn" || std::string(key) == "frames_dropped")
            shown += std::atol(statsLine.c_str() + at + quoted.size());
        else
            counters += statsLine.substr(at, end - at) + " ";
    }
    return counters + "drawn+dropped=" + std::to_string(shown);
}

TEST(NetworkPlaybackTest, AStreamedVideoPlaysToItsEndLikeTheLocalFile) {
    const std::string player = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";
    QZ_SKIP_UNLESS(fs::exists(player), "qelozy-play is not built");
    const std::string path = MakeFlv("net_play_60s.flv", 60);
    ASSERT_FALSE(path.empty());
    const std::string media = ReadFile(path);
    FaultHttpServer server(std::vector<uint8_t>(media.begin(), media.end()));
    ASSERT_TRUE(server.Ok());

    const std::string work = TestMediaDir() + "/net-playback-" + std::to_string(getpid());
    fs::remove_all(work);
    std::vector<PlayerRun> runs = {
        {"file", path, "", -1, {}},
        {"sockets", server.Url(), "USE_TCP_BASED;1;\n", -1, {}},
        {"sockets-1MB", server.Url(), "USE_TCP_BASED;1;\nPLAYER_BUFFER_SIZE;1000000;\n", -1, {}},
        {"client", server.Url(), "USE_TCP_BASED;0;\n", -1, {}},
        {"client-1MB", server.Url(), "USE_TCP_BASED;0;\nPLAYER_BUFFER_SIZE;1000000;\n", -1, {}},
    };
    for (PlayerRun& run : runs) {
        run.folder = work + "/" + run.name;
        fs::create_directories(run.folder + "/frames");
        std::ofstream(run.folder + "/config.db") << run.config;
        std::vector<std::string> args = {
            player,          "--audio=dummy", "--video=frames:" + run.folder + "/frames",
            "--size=120x90", "--stats",       "--config=" + run.folder + "/config.db",
            run.location};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (run.folder + "/stats.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&run.pid, player.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }
    for (PlayerRun& run : runs) {
        int status = -1;
        waitpid(run.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.name;
    }

    const std::string expected = Counters(ReadFile(runs[0].folder + "/stats.txt"));
    ASSERT_NE(expected.find("\"open\": 0 \"error\": 0 "), std::string::npos) << expected;
    ASSERT_EQ(expected.find("\"video_drawn\": 0 "), std::string::npos) << expected;
    const auto pictures = Pictures(runs[0].folder + "/frames");
    ASSERT_GT(pictures.size(), 60u * 25u / 5u - 10u);
    const long dropped = StatOf(ReadFile(runs[0].folder + "/stats.txt"), "frames_dropped");
    for (size_t i = 1; i < runs.size(); ++i) {
        const std::string stats = ReadFile(runs[i].folder + "/stats.txt");
        EXPECT_EQ(Counters(stats), expected) << runs[i].name;
        // The same pictures in the same order, but for those a busy machine made either run drop.
        EXPECT_EQ(CompareDrawnPictures(Pictures(runs[i].folder + "/frames"),
                                       StatOf(stats, "frames_dropped"), pictures, dropped),
                  "")
            << runs[i].name;
    }
    if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
