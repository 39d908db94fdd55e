// The network source over both transports against local servers: whole streams through the ring,
// the faults of the network, and stopping at every wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/DownloadThread.h"
#include "net/NetworkSource.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "stream/PlayerError.h"
#include "stream/StreamSession.h"
#include "stream/TuningConfig.h"
#include "support/ClosedLocalPort.h"
#include "support/FaultHttpServer.h"
#include "support/RandomBytes.h"
#include "support/RingConsumer.h"
#include "support/TestMedia.h"
#include "support/UnansweredListener.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace {

using Mode = FaultHttpServer::Mode;

// `python3 -m http.server` on 127.0.0.1 serving one folder; stopped by the destructor.
class PythonHttpServer {
  public:
    explicit PythonHttpServer(const std::string& folder) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"python3", "-u",        "-m",          "http.server", "0",
                                         "--bind",  "127.0.0.1", "--directory", folder};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        std::string line;
        char c;
        while (pid_ > 0 && line.find('\n') == std::string::npos && read(pipeFds[0], &c, 1) == 1)
            line += c;
        close(pipeFds[0]);
        const size_t at = line.find(" port ");
        if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 6);
    }
    ~PythonHttpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class NetworkSourceTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        tuning_.values.USE_TCP_BASED = GetParam();
        tuning_.values.INTERNET_READ_SLEEP = 0;
        // These bodies end where their servers end them: a live stream's reconnecting is off.
        tuning_.extras.LIVE_RECONNECT_WINDOW = 0;
        previous_ =
            SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
                messages_.push_back(caption + ": " + text);
            });
        UseRing(100000);
    }
    void TearDown() override {
        source_->Close();
        SetMessageBoxHandler(previous_);
    }
    // A session of the tuning with a ring of `size` bytes (see Restart).
    void UseRing(int32_t size) {
        tuning_.values.PLAYER_BUFFER_SIZE = size;
        Restart();
    }
    // A new session that has the tuning as it is now, with short waits, and a source in it.
    void Restart() {
        if (source_) source_->Close();
        source_.reset();
        session_ = std::make_unique<StreamSession>(tuning_);
        ASSERT_TRUE(session_->AllocateRing());
        session_->waits.fullRingMs = 5;
        session_->waits.fullRingWrapMs = 5;
        session_->waits.readWaitMs = 5;
        session_->waits.readWaitWrapMs = 5;
        session_->waits.resumePauseMs = 5;
        source_ = std::make_unique<CNetworkSource>(*session_);
    }
    StreamBuffer& Stream() { return session_->buffer; }
    bool Sockets() const { return GetParam() != 0; }
    // Pulls the stream like the demultiplexer and player do; returns the bytes delivered.
    uint64_t Play(const std::vector<uint8_t>& expected, RingConsumer::Options options = {}) {
        RingConsumer consumer(*session_, expected, options);
        const uint64_t delivered = consumer.Run(source_.get());
        mismatches_ = consumer.Mismatches();
        return delivered;
    }
    void WaitForDownloadEnd() {
        while (Stream().downloadState.load() != DOWNLOAD_FINISHED) SleepMs(2);
    }

    Tuning tuning_;
    std::unique_ptr<StreamSession> session_;
    // Declared after the session: closed and freed before it.
    std::unique_ptr<CNetworkSource> source_;
    int mismatches_ = -1;
    std::vector<std::string> messages_;
    MessageBoxHandler previous_;
};

std::string TransportName(const ::testing::TestParamInfo<int>& info) {
    return info.param ? "Sockets" : "HttpClient";
}

INSTANTIATE_TEST_SUITE_P(Transports, NetworkSourceTest, ::testing::Values(1, 0), TransportName);

TEST_P(NetworkSourceTest, StreamsArriveByteExactWithTheDefaultAndASmallRing) {
    const auto body = RandomBytes(3000000, 5);
    FaultHttpServer server(body);
    for (int32_t ring : {5120000, 100000}) {
        UseRing(ring);
        ASSERT_EQ(source_->Open(server.Url().c_str()), 0) << ring;
        EXPECT_EQ(source_->ContentLength(), body.size());
        const uint64_t delivered = Play(body);
        WaitForDownloadEnd();
        EXPECT_EQ(mismatches_, 0) << ring;
        EXPECT_GT(delivered + 20001, body.size()) << ring;
        EXPECT_EQ(Stream().bytesDownloaded.load(), body.size()) << ring;
        EXPECT_EQ(Stream().streamLength.load(), body.size()) << ring;
        source_->Close();
    }
}

TEST_P(NetworkSourceTest, StreamsFromAnOrdinaryHttpServer) {
    const std::string folder = TestMediaDir() + "/http-root";
    std::filesystem::create_directories(folder);
    const auto body = RandomBytes(1500000, 6);
    std::ofstream(folder + "/clip.flv", std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()),
               static_cast<std::streamsize>(body.size()));
    PythonHttpServer server(folder);
    ASSERT_GT(server.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/clip.flv";
    ASSERT_EQ(source_->Open(url.c_str()), 0);
    Play(body, {.maxBlock = 30000, .maxQueuedBytes = 45000});
    WaitForDownloadEnd();
    EXPECT_EQ(mismatches_, 0);
    EXPECT_EQ(Stream().bytesDownloaded.load(), body.size());
}

TEST_P(NetworkSourceTest, DefaultPacingStillDeliversEveryByte) {
    tuning_ = Tuning{};
    tuning_.values.USE_TCP_BASED = GetParam();
    UseRing(5120000);
    const auto body = RandomBytes(600000, 7);  // preload back to back, the rest paced
    FaultHttpServer server(body);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    while (Stream().downloadState.load() == DOWNLOAD_PRELOADING) SleepMs(2);
    const uint64_t delivered = Play(body);
    EXPECT_EQ(mismatches_, 0);
    // The reader catches up with the paced download and ends at its last block.
    EXPECT_GT(delivered + 20001, body.size());
    WaitForDownloadEnd();
    EXPECT_EQ(Stream().bytesDownloaded.load(), body.size());
}

TEST_P(NetworkSourceTest, ConnectionClosedAfterHalfEndsTheStreamThere) {
    const auto body = RandomBytes(400000, 8);
    FaultHttpServer server(body, Mode::CloseAfterHalf);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    EXPECT_EQ(Stream().streamLength.load(), 400000u);
    const uint64_t delivered = Play(body);
    WaitForDownloadEnd();
    EXPECT_EQ(mismatches_, 0);
    EXPECT_EQ(Stream().streamLength.load(), 200000u);
    EXPECT_LE(delivered, 200000u);
    EXPECT_GT(delivered + 20001, 200000u);
}

TEST_P(NetworkSourceTest, AStallMidBodyEndsAfterTheReceiveTimeOuts) {
    tuning_.values.CONNECTION_READ_TIMEOUT = 200;
    tuning_.values.LOOP_TCP_NO_OF_TIMES = 1;
    tuning_.values.ENABLE_TIMEOUT_OPTION = 1;
    Restart();
    const auto body = RandomBytes(300000, 9);
    FaultHttpServer server(body, Mode::StallMidBody);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    const uint32_t start = GetTickCountMs();
    const uint64_t delivered = Play(body);
    const uint32_t elapsed = GetTickCountMs() - start;
    EXPECT_EQ(mismatches_, 0);
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_FINISHED);
    EXPECT_EQ(Stream().streamLength.load(), 150000u);
    EXPECT_GT(delivered + 20001, 150000u);
    // Sockets: two receives of 200 ms and a 50 ms pause; the client: one silence of 200 ms.
    EXPECT_GE(elapsed, Sockets() ? 400u : 180u);
    EXPECT_LT(elapsed, 5000u);
}

TEST_P(NetworkSourceTest, ASlowServerMakesReadsWaitWithTheUnderrunFlagThenResume) {
    const auto body = RandomBytes(60000, 10);
    FaultHttpServer server(body, Mode::SlowTrickle);
    server.SetTrickle(3000, 30);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    Stream().playingFlag.store(1);
    Play(body, {.maxBlock = 8000});
    EXPECT_EQ(mismatches_, 0);
    EXPECT_EQ(Stream().underrunFlag.load(), 1);
    WaitForDownloadEnd();
    EXPECT_EQ(Stream().bytesDownloaded.load(), 60000u);
}

TEST_P(NetworkSourceTest, ABodyWithoutALengthStreamsUntilTheServerEndsIt) {
    // Unannounced, the length is no stand-in value: the stream plays until the server ends the
    // body, on both transports; chunked or not, the same bytes arrive.
    const auto body = RandomBytes(250000, 11);
    struct Case {
        const char* name;
        Mode mode;
    } cases[] = {{"closed at its end", Mode::NoContentLength}, {"chunked", Mode::Chunked}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server(body, c.mode);
        // Chunks of every size from 1 byte up, with extensions now and then, and a trailer. (Each
        // connection writes with its own copy of `at`.)
        server.SetChunks([at = size_t{0}](const std::vector<uint8_t>& all, size_t index,
                                          std::string* wire) mutable {
            const size_t size = std::min(all.size() - at, index % 5000 + 1);
            char line[32];
            std::snprintf(line, sizeof line, index % 3 ? "%zx\r\n" : "%zX;n=%zu\r\n", size, index);
            *wire = line;
            wire->append(reinterpret_cast<const char*>(all.data() + at), size);
            *wire += "\r\n";
            at += size;
            if (at < all.size()) return true;
            *wire += "0\r\nX-Done: 1\r\n\r\n";
            return false;
        });
        ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
        EXPECT_EQ(source_->ContentLength(), 0u);
        EXPECT_TRUE(source_->Live());
        EXPECT_EQ(Stream().liveStream.load(), 1);
        EXPECT_GT(Play(body), 0u);
        WaitForDownloadEnd();
        EXPECT_EQ(mismatches_, 0);
        EXPECT_EQ(Stream().streamLength.load(), body.size());
        EXPECT_EQ(Stream().bytesDownloaded.load(), body.size());
        EXPECT_EQ(Stream().downloadTruncated.load(), 0);
        source_->Close();
    }
}

TEST_P(NetworkSourceTest, AMalformedChunkEndsTheStreamAsCutShort) {
    const auto body = RandomBytes(100000, 12);
    FaultHttpServer server(body, Mode::Chunked);
    // 40,000 good bytes, then (a moment later, so that no transport takes both in one receive) a
    // chunk line that is no hex size.
    server.SetChunks(
        [](const std::vector<uint8_t>& all, size_t index, std::string* wire) {
            if (index == 0) {
                *wire = "9c40\r\n" + std::string(all.begin(), all.begin() + 40000) + "\r\n";
                return true;
            }
            *wire = "zz\r\n" + std::string(100, 'x');
            return false;
        },
        300);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    WaitForDownloadEnd();
    EXPECT_EQ(Stream().streamLength.load(), 40000u);
    EXPECT_EQ(Stream().bytesDownloaded.load(), 40000u);
    EXPECT_EQ(Stream().downloadTruncated.load(), 1);
}

TEST_P(NetworkSourceTest, ResponsesThatDoNotOpen) {
    struct Case {
        Mode mode;
        int sockets;
        int client;
    } cases[] = {
        {Mode::Redirect, ERR_NET_OPEN, ERR_NET_RESPONSE},
        {Mode::NotFound, ERR_NET_RESPONSE, ERR_NET_RESPONSE},
        {Mode::SplitHead, ERR_NET_RESPONSE, 0},
        {Mode::LongHead, ERR_NET_RESPONSE, 0},
    };
    for (const Case& c : cases) {
        FaultHttpServer server(RandomBytes(3000, 12), c.mode);
        EXPECT_EQ(source_->Open(server.Url().c_str()), Sockets() ? c.sockets : c.client)
            << static_cast<int>(c.mode);
        source_->Close();
    }
    if (Sockets()) {
        EXPECT_EQ(messages_, std::vector<std::string>{"Zy: Video information not available!!!"});
    } else {
        EXPECT_TRUE(messages_.empty());
    }
}

TEST_P(NetworkSourceTest, AddressesThatDoNotConnect) {
    const int port = ClosedLocalPort();
    ASSERT_GT(port, 0);
    const std::string closed = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string url;
        int sockets;
        int client;
    } cases[] = {
        {closed + "/v.flv", ERR_NET_CONNECT, ERR_NET_OPEN},
        {"http://nonexistent.invalid/v.flv", ERR_NET_OPEN, ERR_NET_OPEN},
        {closed, ERR_NET_OPEN, ERR_NET_URL},
        {"nonexistent.invalid/v.flv", ERR_NET_OPEN, ERR_NET_URL},
    };
    for (const Case& c : cases) {
        const uint32_t start = GetTickCountMs();
        EXPECT_EQ(source_->Open(c.url.c_str()), Sockets() ? c.sockets : c.client) << c.url;
        EXPECT_LT(GetTickCountMs() - start, 3000u) << c.url;
    }
}

TEST_P(NetworkSourceTest, ASilentServerGivesNoResponse) {
    tuning_.values.CONNECTION_READ_TIMEOUT = 200;
    tuning_.values.LOOP_TCP_NO_OF_TIMES = 0;
    tuning_.values.ENABLE_TIMEOUT_OPTION = 1;
    Restart();
    FaultHttpServer server(RandomBytes(100, 13), Mode::SilentHead);
    const uint32_t start = GetTickCountMs();
    EXPECT_EQ(source_->Open(server.Url().c_str()), ERR_NET_RESPONSE);
    EXPECT_LT(GetTickCountMs() - start, 3000u);
}

TEST_P(NetworkSourceTest, CloseDuringThePreloadEndsTheDownloadAtOnce) {
    const auto body = RandomBytes(200000, 14);
    FaultHttpServer server(body, Mode::SlowTrickle);
    server.SetTrickle(1000, 500);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    SleepMs(100);
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_PRELOADING);
    const uint32_t start = GetTickCountMs();
    source_->Close();
    EXPECT_LT(GetTickCountMs() - start, 1000u);
}

TEST_P(NetworkSourceTest, PlayerStopDuringThePreloadEndsTheThreadAtTheNextChunk) {
    const auto body = RandomBytes(200000, 15);
    FaultHttpServer server(body, Mode::SlowTrickle);
    server.SetTrickle(1000, 100);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    // Stopped once the first bytes are in, long before the preload (the body takes 20 s).
    ASSERT_TRUE(WaitUntil([this] { return Stream().bytesDownloaded.load() > 0; }));
    Stream().stopRequested.store(1);
    const uint32_t atStop = Stream().bytesDownloaded.load();
    // The next chunk ends the thread; only a chunk being stored as the stop came is added.
    ASSERT_TRUE(WaitUntil([this] { return Stream().downloadState.load() != DOWNLOAD_PRELOADING; }));
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_PRELOADED);
    EXPECT_LE(Stream().bytesDownloaded.load(),
              atStop + static_cast<uint32_t>(tuning_.values.INTERNET_BUFFER_READ_SIZE));
}

TEST_P(NetworkSourceTest, CloseDuringAFullRingWaitIsPrompt) {
    session_->waits = StreamWaits{};  // the real 5 s wait
    const auto body = RandomBytes(1000000, 16);
    FaultHttpServer server(body);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    // Nothing consumed: one lap, then the writer waits.
    while (Stream().downloadState.load() == DOWNLOAD_PRELOADING) SleepMs(2);
    SleepMs(100);
    EXPECT_LT(Stream().bytesDownloaded.load(), 100000u);
    const uint32_t start = GetTickCountMs();
    source_->Close();
    EXPECT_LT(GetTickCountMs() - start, 1000u);
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_PRELOADED);
}

TEST_P(NetworkSourceTest, StopEndsAReadWaitingForData) {
    UseRing(5120000);
    session_->waits = StreamWaits{};  // the real 500 ms read wait
    const auto body = RandomBytes(300000, 17);
    FaultHttpServer server(body, Mode::StallMidBody);
    ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
    while (Stream().bytesDownloaded.load() < 150000) SleepMs(2);
    std::thread player([this] {
        SleepMs(200);
        Stream().stopRequested.store(1);
    });
    const uint32_t start = GetTickCountMs();
    const uint64_t delivered = Play(body, {.maxBlock = 30000, .maxQueuedBytes = 45000});
    const bool stoppedAtTheEnd = Stream().stopRequested.load() != 0;
    const uint32_t elapsed = GetTickCountMs() - start;
    player.join();
    EXPECT_EQ(mismatches_, 0);
    EXPECT_LT(delivered, 150000u);
    EXPECT_TRUE(stoppedAtTheEnd) << "the read gave up before the stop";
    EXPECT_LT(elapsed, 1500u);
    const uint32_t closeStart = GetTickCountMs();
    source_->Close();
    EXPECT_LT(GetTickCountMs() - closeStart, 1000u);
}

// A connection lost before the announced end is asked for the rest, from the first missing byte:
// the reader gets every byte once, whether the server answers the Range with 206 or with the
// whole body again (200), and whether it closed or went silent.
TEST_P(NetworkSourceTest, ALostConnectionIsResumedFromTheFirstMissingByte) {
    tuning_.values.CONNECTION_READ_TIMEOUT = 200;
    tuning_.values.LOOP_TCP_NO_OF_TIMES = 1;
    tuning_.values.ENABLE_TIMEOUT_OPTION = 1;
    Restart();
    struct Case {
        const char* name;
        Mode first;
        size_t dropAt;
        bool ranges;
    } cases[] = {
        {"closed at a quarter, 206", Mode::DropAt, 100000, true},
        {"closed at 90 %, 206", Mode::DropAt, 360000, true},
        {"closed at half, the Range ignored", Mode::DropAt, 200000, false},
        {"silent after half, 206", Mode::StallMidBody, 200000, true},
    };
    const auto body = RandomBytes(400000, 18);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server(body);
        server.SetModes({c.first, Mode::Normal});
        server.SetDropAt(c.dropAt);
        server.SetRanges(c.ranges);
        ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
        const uint64_t delivered = Play(body);
        WaitForDownloadEnd();
        EXPECT_EQ(mismatches_, 0);
        EXPECT_GT(delivered + 20001, body.size());
        EXPECT_EQ(Stream().bytesDownloaded.load(), body.size());
        EXPECT_EQ(Stream().streamLength.load(), body.size());
        EXPECT_EQ(Stream().downloadTruncated.load(), 0);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // The resume is the first request with one line added.
        std::string expected = requests[0];
        expected.insert(expected.size() - 2, "Range: bytes=" + std::to_string(c.dropAt) + "-\r\n");
        if (Sockets()) {
            EXPECT_EQ(requests[1], expected);
        } else {
            EXPECT_NE(requests[1].find("\r\nRange: bytes=" + std::to_string(c.dropAt) + "-\r\n"),
                      std::string::npos)
                << requests[1];
        }
        source_->Close();
    }
}

// A seek out of the ring asks again: with Range, else with the pseudo-streaming query (the
// request otherwise unchanged, its fresh FLV head dropped), else the whole body read on. Each way
// the stream goes on at the position with its length unchanged, and a peek sees the bytes.
TEST_P(NetworkSourceTest, SeeksReachThePositionOnEveryKindOfServer) {
    struct Case {
        const char* name;
        bool ranges;
        bool startQuery;
        // The requests after the first: what each adds to it.
        std::vector<std::string> added;
    };
    constexpr uint64_t kPosition = 300001;
    const std::string range = "Range: bytes=" + std::to_string(kPosition) + "-";
    const std::string query = "?start=" + std::to_string(kPosition);
    const Case cases[] = {
        {"Range", true, false, {range}},
        {"start query", false, true, {range, query}},
        {"neither", false, false, {range, query, range}},
    };
    const auto body = RandomBytes(400000, 19);
    const std::vector<uint8_t> rest(body.begin() + kPosition, body.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server(body);
        server.SetRanges(c.ranges);
        server.SetStartQuery(c.startQuery);
        ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
        ASSERT_EQ(source_->SeekTo(kPosition), 0);
        // The consumer ends at its first short block, at most a block before the end.
        EXPECT_GT(Play(rest) + 20001, rest.size());
        WaitForDownloadEnd();
        EXPECT_EQ(mismatches_, 0);
        EXPECT_EQ(Stream().bytesDownloaded.load(), body.size());
        EXPECT_EQ(Stream().streamLength.load(), body.size());
        EXPECT_EQ(Stream().downloadTruncated.load(), 0);
        std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.added.size() + 1);
        for (size_t i = 0; i < c.added.size(); ++i) {
            SCOPED_TRACE(requests[i + 1]);
            std::string expected = requests[0];
            if (c.added[i][0] == '?')
                expected.insert(expected.find(" HTTP/1.1\r\n"), c.added[i]);
            else
                expected.insert(expected.size() - 2, c.added[i] + "\r\n");
            if (Sockets()) {
                EXPECT_EQ(requests[i + 1], expected);
            } else {
                EXPECT_NE(requests[i + 1].find(c.added[i]), std::string::npos);
            }
        }
        // A peek gets its bytes the same ways (the last by reading on to them).
        uint8_t peeked[64] = {};
        const uint64_t at = 123457;
        ASSERT_EQ(source_->PeekAt(at, peeked, sizeof peeked), sizeof peeked);
        EXPECT_TRUE(std::equal(peeked, peeked + sizeof peeked, body.begin() + at));
        source_->Close();
    }
}

// After its preload the download is paced; a seek, in the ring or out of it, gets the preload's
// worth of bytes past its position back to back, as a start does, and pacing resumes after them.
TEST_P(NetworkSourceTest, ASeekGetsItsPreloadUnpaced) {
    tuning_.values.INITIAL_PRELOAD = 20000;
    tuning_.values.INTERNET_BUFFER_READ_SIZE = 1024;
    // Paced, 1 KB every 100 ms: the 20 KB after a seek would take two seconds.
    tuning_.values.INTERNET_READ_SLEEP = 100;
    UseRing(200000);
    constexpr int kUnpacedMs = 1000;
    const auto body = RandomBytes(400000, 20);
    struct Case {
        const char* name;
        uint64_t position;  // 0: just behind what is stored (still in the ring)
        bool ranges;
    } cases[] = {
        {"in the ring", 0, true},
        {"out of it, 206", 300001, true},
        {"out of it, read on", 300001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultHttpServer server(body);
        server.SetRanges(c.ranges);
        ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
        ASSERT_TRUE(
            WaitUntil([&] { return Stream().downloadState.load() != DOWNLOAD_PRELOADING; }, 5000));
        const uint64_t position =
            c.position != 0 ? c.position : Stream().bytesDownloaded.load() - 100;
        const uint32_t start = GetTickCountMs();
        ASSERT_EQ(source_->SeekTo(position), 0);
        const uint64_t wanted = position + 20000;
        EXPECT_TRUE(WaitUntil([&] { return Stream().bytesDownloaded.load() >= wanted; }, 5000));
        EXPECT_LT(GetTickCountMs() - start, uint32_t{kUnpacedMs});
        // Paced again after it: far from the end a second later.
        SleepMs(300);
        EXPECT_LT(Stream().bytesDownloaded.load(), wanted + 20000);
        source_->Close();
    }
}

TEST_P(NetworkSourceTest, ResumesThatFailEndTheStreamTruncated) {
    struct Case {
        const char* name;
        std::vector<Mode> modes;
        int resume;
        int connections;
    } cases[] = {
        {"three refused resumes", {Mode::DropAt, Mode::RefuseAtOnce}, 1, 4},
        {"three resumes that bring nothing new", {Mode::DropAt, Mode::HeadOnly}, 1, 4},
        {"a resume of another length", {Mode::DropAt, Mode::NoContentLength}, 1, 4},
        {"resuming turned off", {Mode::DropAt, Mode::Normal}, 0, 1},
    };
    const auto body = RandomBytes(300000, 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuning_.extras.ENABLE_STREAM_RESUME = c.resume;
        Restart();
        FaultHttpServer server(body);
        server.SetModes(c.modes);
        server.SetDropAt(120000);
        server.SetRanges(true);
        ASSERT_EQ(source_->Open(server.Url().c_str()), 0);
        const uint64_t delivered = Play(body);
        WaitForDownloadEnd();
        EXPECT_EQ(mismatches_, 0);
        EXPECT_LE(delivered, 120000u);
        EXPECT_EQ(Stream().streamLength.load(), 120000u);
        EXPECT_EQ(Stream().downloadTruncated.load(), 1);
        EXPECT_EQ(server.Connections(), c.connections);
        source_->Close();
    }
}

// Opening waits in the connect and for the head; a stop ends either within a fraction of a second,
// and the connect itself is bounded by CONNECTION_OPEN_TIMEOUT.
TEST_P(NetworkSourceTest, OpeningIsBoundedAndEndsOnAStop) {
    tuning_.values.CONNECTION_OPEN_TIMEOUT = 300;
    Restart();
    {
        UnansweredListener listener;
        const uint32_t start = GetTickCountMs();
        EXPECT_EQ(source_->Open(listener.Url().c_str()),
                  Sockets() ? ERR_NET_CONNECT : ERR_NET_OPEN);
        const uint32_t elapsed = GetTickCountMs() - start;
        EXPECT_GE(elapsed, 250u);
        EXPECT_LT(elapsed, 3000u);
    }
    tuning_.values.CONNECTION_OPEN_TIMEOUT = 20000;
    tuning_.values.ENABLE_TIMEOUT_OPTION = 0;
    Restart();
    UnansweredListener listener;
    FaultHttpServer silent(RandomBytes(100, 20), Mode::SilentHead);
    for (const std::string& url : {listener.Url(), silent.Url()}) {
        std::thread stopper([this] {
            SleepMs(200);
            Stream().stopRequested.store(1);
        });
        const uint32_t start = GetTickCountMs();
        EXPECT_NE(source_->Open(url.c_str()), 0) << url;
        EXPECT_LT(GetTickCountMs() - start, 1200u) << url;
        stopper.join();
    }
}

}  // namespace

namespace {

TEST(NetworkSourceConnectTest, TheHttpClientsConnectIsBoundedByTheOpenTimeOut) {
    Tuning tuning;
    tuning.values.USE_TCP_BASED = 0;
    tuning.values.CONNECTION_OPEN_TIMEOUT = 300;
    StreamSession session(tuning);
    ASSERT_TRUE(session.AllocateRing());
    UnansweredListener listener;
    CNetworkSource source(session);
    const uint32_t start = GetTickCountMs();
    EXPECT_EQ(source.Open(listener.Url().c_str()), ERR_NET_OPEN);
    const uint32_t elapsed = GetTickCountMs() - start;
    EXPECT_GE(elapsed, 250u);
    EXPECT_LT(elapsed, 3000u);
}

}  // namespace
