// Live play against real live servers, as a user meets them: node-media-server fed over RTMP by the
// ffmpeg command (Sorenson H.263 + MP3, and H.264 + AAC), and the demo service's own live stream.
// Each row plays with qelozy-play on one transport until the Stop command: pictures drawn, sound
// blocks done, the stream reported live, and the stop honoured within 1.5 s. The rows play side by
// side. The server comes from tests/live's package.json (`npm ci` there; the test command does
// it).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Tick.h"
#include "support/PlayStatsLine.h"
#include "support/SkipUnless.h"
#include "support/TestMedia.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kPlayer = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";
const std::string kService = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-service";
const std::string kPeers = std::string(QELOZY_SOURCE_DIR) + "/tests/live";
// How long each row plays before the Stop: the rows play side by side on a shared machine, so the
// start (a key frame and 300 ms of sound) may take a while, then a few seconds of play.
constexpr uint32_t kPlayMs = 16000;
constexpr uint32_t kStopBoundMs = 1500;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A port of 127.0.0.1 that nothing listens on right now.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// A child process with its output in `log`; the destructor ends it (SIGTERM, then SIGKILL).
class Child {
  public:
    Child(const std::vector<std::string>& args, const std::string& log) {
        std::vector<std::string> text = args;
        std::vector<char*> argv;
        for (std::string& a : text) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) SleepMs(20);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    // Waits for the exit; the status, or -1 after `timeoutMs` (the child then stays).
    int WaitExit(uint32_t timeoutMs) {
        const uint32_t start = GetTickCountMs();
        int status = 0;
        while (GetTickCountMs() - start < timeoutMs) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            SleepMs(5);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
};

bool WaitUntilAccepting(int port, const Child& server, uint32_t timeoutMs) {
    const uint32_t start = GetTickCountMs();
    while (GetTickCountMs() - start < timeoutMs) {
        if (Accepts(port)) return true;
        if (!server.Running()) return false;
        SleepMs(50);
    }
    return false;
}

// The ffmpeg command publishing test sources in real time (a key frame every second) to `url`.
std::vector<std::string> Publisher(const std::string& videoCodec, const std::string& audioCodec,
                                   const std::string& url) {
    return {"ffmpeg", "-loglevel", "error", "-re",
            "-f",     "lavfi",     "-i",    "testsrc=size=160x120:rate=25",
            "-f",     "lavfi",     "-i",    "sine=frequency=1000:sample_rate=44100",
            "-c:v",   videoCodec,  "-g",    "25",
            "-c:a",   audioCodec,  "-ar",   "44100",
            "-b:a",   "64k",       "-f",    "flv",
            url};
}

struct Row {
    Row(std::string name_, std::string url_, std::string transport_)
        : name(std::move(name_)), url(std::move(url_)), transport(std::move(transport_)) {}

    std::string name;
    std::string url;
    std::string transport;  // config.db text
    std::string folder;
    std::unique_ptr<Child> player;
    uint32_t stopMs = 0;
    uint32_t exitMs = 0;
    int status = -1;
};

TEST(LivePeers, PlaysUntilStoppedOnBothTransports) {
    QZ_SKIP_UNLESS(fs::exists(kPlayer) && fs::exists(kService), "the tools are not built");
    QZ_SKIP_UNLESS(fs::exists(kPeers + "/node_modules/node-media-server"),
                   "node-media-server is not installed (npm ci in tests/live)");
    QZ_SKIP_UNLESS(std::system("node --version >/dev/null 2>&1") == 0, "node is missing");
    const std::string work = TestMediaDir() + "/live-peers-" + std::to_string(getpid());
    fs::remove_all(work);
    fs::create_directories(work + "/nms");

    // The live server and its publishers.
    const int rtmpPort = FreePort();
    const int httpPort = FreePort();
    Child server({"node", kPeers + "/nms.js", std::to_string(rtmpPort), std::to_string(httpPort),
                  work + "/nms"},
                 work + "/nms.log");
    ASSERT_TRUE(WaitUntilAccepting(httpPort, server, 15000) && Accepts(rtmpPort))
        << "node-media-server did not start: " << ReadFile(work + "/nms.log");
    const std::string rtmp = "rtmp://127.0.0.1:" + std::to_string(rtmpPort) + "/live/";
    Child classic(Publisher("flv1", "libmp3lame", rtmp + "classic"), work + "/classic.log");
    Child modern(Publisher("libx264", "aac", rtmp + "modern"), work + "/modern.log");

    // The demo service's live stream, looping a short video.
    const std::string video = MakeFlv("live-peers-4s.flv", 4.0, "160x120");
    ASSERT_FALSE(video.empty());
    fs::create_directories(work + "/content/videos");
    fs::copy_file(video, work + "/content/videos/v1.flv");
    std::ofstream(work + "/content/catalog.txt") << "c|Channel|v1|A Video|4\n";
    const int servicePort = FreePort();
    Child service({kService, "--port", std::to_string(servicePort), "--content", work + "/content"},
                  work + "/service.log");
    ASSERT_TRUE(WaitUntilAccepting(servicePort, service, 15000)) << ReadFile(work + "/service.log");
    // The publishers reach the server within a second or two; a player that came earlier would
    // get a 404.
    SleepMs(3000);
    ASSERT_TRUE(classic.Running()) << ReadFile(work + "/classic.log");
    ASSERT_TRUE(modern.Running()) << ReadFile(work + "/modern.log");

    const std::string http = "http://127.0.0.1:" + std::to_string(httpPort) + "/live/";
    const std::string demo =
        "http://127.0.0.1:" + std::to_string(servicePort) + "/qelomedia3.0/live/stream.flv";
    std::vector<Row> rows;
    for (const char* transport : {"USE_TCP_BASED;1;\n", "USE_TCP_BASED;0;\n"}) {
        const std::string t = transport[14] == '1' ? " (sockets)" : " (client)";
        rows.emplace_back("node-media-server, H.263 + MP3" + t, http + "classic.flv", transport);
        rows.emplace_back("node-media-server, H.264 + AAC" + t, http + "modern.flv", transport);
        rows.emplace_back("the demo service" + t, demo, transport);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        row.folder = work + "/" + std::to_string(i);
        fs::create_directories(row.folder);
        std::ofstream(row.folder + "/config.db") << row.transport;
        row.player = std::make_unique<Child>(
            std::vector<std::string>{kPlayer, "--audio=dummy", "--video=memory", "--size=80x60",
                                     "--stats", "--config=" + row.folder + "/config.db", row.url},
            row.folder + "/out.txt");
    }
    SleepMs(kPlayMs);
    for (Row& row : rows) {
        row.stopMs = GetTickCountMs();
        kill(row.player->Pid(), SIGTERM);
    }
    for (Row& row : rows) {
        row.status = row.player->WaitExit(kStopBoundMs + 3000);
        row.exitMs = GetTickCountMs();
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = ReadFile(row.folder + "/out.txt");
        const auto stats = PlayStatsFields(out);
        ASSERT_FALSE(stats.empty()) << out;
        EXPECT_TRUE(WIFEXITED(row.status)) << out;
        EXPECT_LT(row.exitMs - row.stopMs, kStopBoundMs);
        EXPECT_EQ(stats.at("open"), "0") << out;
        EXPECT_EQ(stats.at("error"), "0") << out;
        EXPECT_EQ(stats.at("live"), "true") << out;
        EXPECT_GT(std::atol(stats.at("video_drawn").c_str()), 0) << out;
        EXPECT_GT(std::atol(stats.at("audio_blocks_done").c_str()), 0) << out;
    }
    if (!HasFailure()) fs::remove_all(work);
}

// One player at a time on one live source, so that its delay is its own: the delay behind the
// newest tag, a publisher and a server that restart, a server without a publisher, the ffmpeg
// command as a second HTTP producer, and the Stop at every point.
struct EdgeRow {
    std::string name;
    std::string url;
    std::string config;            // config.db text
    std::function<void()> midway;  // runs kMidwayMs into the play
    bool checkDelay = true;
    uint32_t gapMs = 0;         // how long the source was away
    bool endsByItself = false;  // the stream ends: no Stop
    bool reconnects = false;
    // Pictures for all of the play but the start, the gap and a second after it.
    bool countPictures = true;
};

constexpr uint32_t kEdgePlayMs = 14000;
constexpr uint32_t kMidwayMs = 6000;

TEST(LivePeers, KeepsNearTheLiveEdgeThroughRestarts) {
    QZ_SKIP_UNLESS(fs::exists(kPlayer), "the tools are not built");
    QZ_SKIP_UNLESS(fs::exists(kPeers + "/node_modules/node-media-server"),
                   "node-media-server is not installed (npm ci in tests/live)");
    QZ_SKIP_UNLESS(std::system("node --version >/dev/null 2>&1") == 0, "node is missing");
    const std::string work = TestMediaDir() + "/live-edge-" + std::to_string(getpid());
    fs::remove_all(work);
    fs::create_directories(work + "/nms");
    const int rtmpPort = FreePort();
    const int httpPort = FreePort();
    const std::vector<std::string> serverArgs = {"node", kPeers + "/nms.js",
                                                 std::to_string(rtmpPort), std::to_string(httpPort),
                                                 work + "/nms"};
    auto server = std::make_unique<Child>(serverArgs, work + "/nms.log");
    ASSERT_TRUE(WaitUntilAccepting(httpPort, *server, 15000) && Accepts(rtmpPort))
        << "node-media-server did not start: " << ReadFile(work + "/nms.log");
    const std::string rtmp = "rtmp://127.0.0.1:" + std::to_string(rtmpPort) + "/live/";
    const std::string http = "http://127.0.0.1:" + std::to_string(httpPort) + "/live/";
    const auto publish = [&] {
        return std::make_unique<Child>(Publisher("libx264", "aac", rtmp + "edge"),
                                       work + "/edge.log");
    };
    std::unique_ptr<Child> publisher = publish();
    const int listenPort = FreePort();
    std::vector<std::string> listener = Publisher("flv1", "libmp3lame", "");
    listener.pop_back();
    for (const char* a : {"-listen", "1"}) listener.push_back(a);
    listener.push_back("http://127.0.0.1:" + std::to_string(listenPort) + "/listen.flv");
    SleepMs(3000);
    ASSERT_TRUE(publisher->Running()) << ReadFile(work + "/edge.log");

    const std::string sockets = "USE_TCP_BASED;1;\n";
    const std::string shortWindow = "LIVE_RECONNECT_WINDOW;3000;\nLIVE_STALL_TIMEOUT;1000;\n";
    std::vector<EdgeRow> rows;
    rows.push_back({"near the edge (sockets)", http + "edge.flv", sockets, nullptr});
    rows.push_back({"near the edge (client)", http + "edge.flv", "USE_TCP_BASED;0;\n", nullptr});
    rows.push_back({"the publisher restarts", http + "edge.flv", sockets,
                    [&] {
                        publisher.reset();
                        SleepMs(2000);
                        publisher = publish();
                    },
                    false, 2000});
    // The server and its publisher take a few seconds to come back: a 404 meanwhile is a try.
    rows.push_back({"the server restarts", http + "edge.flv",
                    sockets + "LIVE_RECONNECT_WINDOW;15000;\nLIVE_STALL_TIMEOUT;1000;\n",
                    [&] {
                        publisher.reset();
                        server.reset();
                        SleepMs(1000);
                        server = std::make_unique<Child>(serverArgs, work + "/nms2.log");
                        WaitUntilAccepting(httpPort, *server, 15000);
                        publisher = publish();
                    },
                    false, 4000, false, true, false});
    rows.push_back({"no publisher: the stream ends", http + "nobody.flv", sockets + shortWindow,
                    nullptr, false, 0, true, true});
    rows.push_back({"the ffmpeg command as the server", "", sockets, nullptr});

    for (size_t i = 0; i < rows.size(); ++i) {
        EdgeRow& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string folder = work + "/edge" + std::to_string(i);
        fs::create_directories(folder);
        std::ofstream(folder + "/config.db") << row.config;
        std::unique_ptr<Child> producer;
        std::string url = row.url;
        if (url.empty()) {
            producer = std::make_unique<Child>(listener, folder + "/listen.log");
            url = listener.back();
            SleepMs(1000);
        }
        Child player({kPlayer, "--audio=dummy", "--video=memory", "--size=80x60", "--stats",
                      "--config=" + folder + "/config.db", url},
                     folder + "/out.txt");
        int status = -1;
        uint32_t stopMs = 0;
        if (row.endsByItself) {
            // Silence for the stall, then tries within the window: over well within 10 s.
            status = player.WaitExit(10000);
        } else {
            SleepMs(kMidwayMs);
            if (row.midway) row.midway();
            const uint32_t elapsed = kMidwayMs + row.gapMs;
            SleepMs(kEdgePlayMs > elapsed ? kEdgePlayMs - elapsed : 0);
            const uint32_t stop = GetTickCountMs();
            kill(player.Pid(), SIGTERM);
            status = player.WaitExit(kStopBoundMs + 3000);
            stopMs = GetTickCountMs() - stop;
        }
        const std::string out = ReadFile(folder + "/out.txt");
        const auto stats = PlayStatsFields(out);
        ASSERT_FALSE(stats.empty()) << out;
        EXPECT_TRUE(WIFEXITED(status)) << out;
        EXPECT_LT(stopMs, kStopBoundMs);
        EXPECT_EQ(stats.at("live"), "true") << out;
        if (row.reconnects) {
            EXPECT_GE(std::atol(stats.at("reconnects").c_str()), 1) << out;
        }
        if (row.endsByItself) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << out;
            EXPECT_NE(out.find("The live stream has ended."), std::string::npos) << out;
            continue;
        }
        EXPECT_EQ(stats.at("error"), "0") << out;
        const long drawn = std::atol(stats.at("video_drawn").c_str());
        const long expected = static_cast<long>(kEdgePlayMs - 2000 - row.gapMs - 1000) * 25 / 1000;
        if (row.countPictures) {
            EXPECT_GE(drawn, expected * 8 / 10) << out;
        }
        EXPECT_GT(drawn, 0) << out;
        EXPECT_GT(std::atol(stats.at("audio_blocks_done").c_str()), 0) << out;
        if (row.checkDelay) {
            ASSERT_EQ(stats.count("live_delay_ms.median"), 1u) << out;
            EXPECT_LE(std::atol(stats.at("live_delay_ms.median").c_str()), 1000) << out;
            EXPECT_LE(std::atol(stats.at("live_delay_ms.max").c_str()), 1500) << out;
        }
    }
    if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
