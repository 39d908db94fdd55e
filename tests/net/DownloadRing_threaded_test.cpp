// The download thread and the ring reads, fed through a local socket pair: a writer thread, a
// playback-side reader and consumer, and the faults of the socket body.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "net/DownloadThread.h"
#include "platform/Tick.h"
#include "stream/StreamSession.h"
#include "stream/TuningConfig.h"
#include "support/RandomBytes.h"
#include "support/RingConsumer.h"
#include "support/WaitUntil.h"

namespace {

// The ring reads as a media source.
class RingSource : public IMediaSource {
  public:
    explicit RingSource(StreamSession& session) : session_(session) {}
    int Open(const char*) override { return 0; }
    void Close() override {}
    int Read(int part, uint8_t*, uint32_t size, void* context) override {
        return StreamRead(session_, sink, part, size, context);
    }
    void Skip(uint32_t n) override { StreamSkip(session_, n); }

  private:
    StreamSession& session_;
};

// Records one delivery.
class LastBlock : public IStreamParser {
  public:
    explicit LastBlock(StreamBuffer& stream) : stream_(stream) {}
    void ReceiveData(int, const uint8_t* d, uint32_t g, uint32_t, void*) override {
        data = d;
        got = g;
        calls++;
        stream_.parserPosition.fetch_add(g);
    }
    void SourceFailed(int, int code) override {
        failedCode = code;
        failures++;
    }
    int ReadFileHeader() override { return 0; }
    int ReadNextTag() override { return 0; }
    const uint8_t* data = nullptr;
    uint32_t got = 0;
    int calls = 0;
    int failures = 0;
    int failedCode = 0;

  private:
    StreamBuffer& stream_;
};

// Feeds a body into one end of a socket pair; the download thread reads the other end.
class Feeder {
  public:
    struct Plan {
        size_t sendBytes;  // how much of the body to send
        size_t pieceSize = 8192;
        int pauseAfter = -1;     // byte count after which to pause once
        int pauseMs = 0;         // < 0: until Resume()
        bool closeAtEnd = true;  // false: stay silent until the test ends
        int pieceGapUs = 0;      // pause after every piece (a steady trickle)
    };

    Feeder(const std::vector<uint8_t>& body, Plan plan) : body_(body), plan_(plan) {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~Feeder() {
        stop_.store(true);
        shutdown(fds_[1], SHUT_RDWR);
        thread_.join();
        close(fds_[0]);
        close(fds_[1]);
    }
    int ReaderSocket() const { return fds_[0]; }
    // Bytes sent so far and the tick when each piece went out (complete once Sent() reaches the
    // planned count).
    size_t Sent() const { return sent_.load(); }
    uint32_t SentTickAt(size_t offset) const {
        std::lock_guard<std::mutex> lock(ticksMutex_);
        for (const auto& [end, tick] : ticks_)
            if (end >= offset) return tick;
        return 0;
    }
    void Resume() { resumed_.store(true); }
    void SetReceiveTimeout(int ms) {
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        setsockopt(fds_[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }

  private:
    void Run() {
        size_t sent = 0;
        bool paused = false;
        while (sent < plan_.sendBytes && !stop_.load()) {
            size_t n = std::min(plan_.pieceSize, plan_.sendBytes - sent);
            if (plan_.pauseAfter >= 0 && !paused &&
                sent + n > static_cast<size_t>(plan_.pauseAfter))
                n = static_cast<size_t>(plan_.pauseAfter) - sent;
            if (n > 0) {
                const ssize_t w = send(fds_[1], body_.data() + sent, n, MSG_NOSIGNAL);
                if (w <= 0) return;
                sent += static_cast<size_t>(w);
                {
                    std::lock_guard<std::mutex> lock(ticksMutex_);
                    ticks_.emplace_back(sent, GetTickCountMs());
                }
                sent_.store(sent);
                if (plan_.pieceGapUs > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(plan_.pieceGapUs));
            }
            if (plan_.pauseAfter >= 0 && !paused && sent == static_cast<size_t>(plan_.pauseAfter)) {
                paused = true;
                if (plan_.pauseMs >= 0) SleepMs(plan_.pauseMs);
                while (plan_.pauseMs < 0 && !resumed_.load() && !stop_.load()) SleepMs(1);
            }
        }
        if (plan_.closeAtEnd) {
            shutdown(fds_[1], SHUT_WR);
        } else {
            while (!stop_.load()) SleepMs(5);
        }
    }

    const std::vector<uint8_t>& body_;
    Plan plan_;
    int fds_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> resumed_{false};
    std::atomic<size_t> sent_{0};
    mutable std::mutex ticksMutex_;
    std::vector<std::pair<size_t, uint32_t>> ticks_;
    std::thread thread_;
};

// Resumes a held feeder once a read waits for bytes, which it shows by raising the underrun flag
// while playing.
std::thread ResumeWhenTheReaderWaits(StreamBuffer& stream, Feeder& feeder) {
    stream.playingFlag.store(1);
    return std::thread([&stream, &feeder] {
        WaitUntil([&stream] { return stream.underrunFlag.load() != 0; });
        feeder.Resume();
    });
}

class DownloadRingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tuning.values.INTERNET_READ_SLEEP = 0;
        UseRing(100000);
    }
    // A new session of `tuning` with a ring of `size` bytes.
    void UseRing(int32_t size) {
        tuning.values.PLAYER_BUFFER_SIZE = size;
        NewSession();
        ASSERT_TRUE(session->AllocateRing());
    }
    // A new session of `tuning` (the ring size it had), with short waits, and no ring yet.
    void NewSession() {
        session = std::make_unique<StreamSession>(tuning);
        session->waits.fullRingMs = 5;
        session->waits.fullRingWrapMs = 5;
        session->waits.readWaitMs = 2;
        session->waits.readWaitWrapMs = 2;
    }
    StreamBuffer& Stream() { return session->buffer; }
    // Starts the download thread on the feeder's socket.
    std::thread Start(const Feeder& feeder, uint32_t contentLength) {
        ResetStreamState(*session, contentLength);
        DownloadTransport transport;
        transport.contentLength = contentLength;
        transport.socket = feeder.ReaderSocket();
        StreamSession& running = *session;
        return std::thread([&running, transport] { DownloadThread(running, transport); });
    }
    // The stream's last byte is never delivered (a read needs more bytes ahead than it takes);
    // check it in the ring.
    uint8_t RingByteAt(uint64_t offset) {
        const uint64_t lap = Stream().ringSize.load() - 1;
        return Stream().bufferMemory.load()[offset % lap];
    }

    Tuning tuning;
    std::unique_ptr<StreamSession> session;
};

struct WrapCase {
    const char* name;
    int32_t ringSize;
    int32_t readSize;
    size_t streamBytes;
    RingConsumer::Options consumer;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class DownloadRingWrapTest : public DownloadRingTest,
                             public ::testing::WithParamInterface<WrapCase> {};

TEST_P(DownloadRingWrapTest, EveryByteArrivesIntactWhileTheRingWraps) {
    const WrapCase& c = GetParam();
    tuning.values.INTERNET_BUFFER_READ_SIZE = c.readSize;
    UseRing(c.ringSize);
    const auto body = RandomBytes(c.streamBytes, 7);
    Feeder feeder(body, {.sendBytes = body.size(), .pieceSize = 3000});
    std::thread writer = Start(feeder, static_cast<uint32_t>(body.size()));
    RingSource source(*session);
    RingConsumer consumer(*session, body, c.consumer);
    const uint64_t delivered = consumer.Run(&source);
    writer.join();

    EXPECT_EQ(consumer.Mismatches(), 0);
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_FINISHED);
    EXPECT_EQ(Stream().bytesDownloaded.load(), body.size());
    EXPECT_EQ(Stream().streamLength.load(), body.size());
    // Only the final block, which would need bytes beyond the end, is refused.
    EXPECT_GT(delivered + c.consumer.maxBlock + 1, body.size());
    // The ring holds the stream's last lap, the undelivered tail included, each byte at its place.
    const uint64_t lap = static_cast<uint64_t>(c.ringSize) - 1;
    for (uint64_t o = body.size() - lap; o < body.size(); ++o)
        ASSERT_EQ(RingByteAt(o), body[o]) << o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadRingWrapTest,
    ::testing::Values(
        WrapCase{"SmallRingSmallChunks", 100000, 1024, 2000000, {}},
        WrapCase{"SmallRingLargestChunks",
                 100000,
                 65536,
                 2000000,
                 {.maxBlock = 30000, .maxQueued = 100, .maxQueuedBytes = 45000}},
        WrapCase{"SmallRingTinyBlocksLongQueue",
                 100000,
                 4096,
                 600000,
                 {.maxBlock = 200, .maxQueued = 600, .maxQueuedBytes = 60000, .seed = 3}},
        WrapCase{"SmallRingSlowPlayer",
                 100000,
                 1024,
                 400000,
                 {.maxBlock = 8000, .maxQueued = 10, .consumeSleepMs = 1, .seed = 5}},
        WrapCase{"DefaultRing",
                 5120000,
                 1024,
                 11000000,
                 {.maxBlock = 65536, .maxQueued = 600, .maxQueuedBytes = 2000000, .seed = 9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadRingTest, ReadWaitsForMoreThanItTakesAndEndsOnTheExactRemainder) {
    const auto body = RandomBytes(10000, 11);
    Feeder feeder(body, {.sendBytes = body.size(), .pauseAfter = 5000, .pauseMs = -1});
    session->waits.readWaitMs = 500;
    std::thread writer = Start(feeder, 10000);
    std::thread resumer = ResumeWhenTheReaderWaits(Stream(), feeder);
    LastBlock sink(Stream());
    // Exactly 5000 bytes are there until the read waits: it needs one more and waits for the rest.
    while (Stream().bytesDownloaded.load() < 5000) SleepMs(1);
    StreamRead(*session, &sink, PART_TAG_BODY, 5000, nullptr);
    EXPECT_GT(Stream().bytesDownloaded.load(), 5000u);
    resumer.join();
    ASSERT_EQ(sink.got, 5000u);
    EXPECT_EQ(std::memcmp(sink.data, body.data(), 5000), 0);
    EXPECT_EQ(Stream().underrunFlag.load(), 1);
    writer.join();
    // All 10000 bytes are stored; asking for exactly the 5000 that remain ends the stream.
    StreamRead(*session, &sink, PART_TAG_BODY, 5000, nullptr);
    EXPECT_EQ(sink.got, 0u);
    StreamRead(*session, &sink, PART_TAG_BODY, 4999, nullptr);
    ASSERT_EQ(sink.got, 4999u);
    EXPECT_EQ(std::memcmp(sink.data, body.data() + 5000, 4999), 0);
}

// The fixed waits are bounds only: a read is served as soon as its bytes arrive, and a writer
// facing a full ring goes on as soon as the player releases room.
TEST_F(DownloadRingTest, WaitsEndWhenTheOtherSideMovesNotAtTheirBounds) {
    {
        // A read wait far longer than the test: only the bytes' arrival can end it in time.
        session->waits = StreamWaits{};
        session->waits.readWaitMs = 60000;
        const auto body = RandomBytes(10000, 41);
        Feeder feeder(body, {.sendBytes = body.size(), .pauseAfter = 5000, .pauseMs = -1});
        std::thread writer = Start(feeder, 10000);
        std::thread resumer = ResumeWhenTheReaderWaits(Stream(), feeder);
        LastBlock sink(Stream());
        while (Stream().bytesDownloaded.load() < 5000) SleepMs(1);
        const uint32_t start = GetTickCountMs();
        StreamRead(*session, &sink, PART_TAG_BODY, 5000, nullptr);
        const uint32_t elapsed = GetTickCountMs() - start;
        resumer.join();
        ASSERT_EQ(sink.got, 5000u);
        EXPECT_EQ(Stream().underrunFlag.load(), 1);  // it did wait
        EXPECT_LT(elapsed, 20000u);  // a reader that sleeps its bound would take 60 s
        writer.join();
    }
    {
        session->waits = StreamWaits{};  // 500 ms read wait, 5 s full-ring wait
        // Four laps of a 100,000-byte ring; every full-ring wait held to its bound would take
        // 5 s each.
        ResetStreamState(*session, 0);
        const auto body = RandomBytes(400000, 43);
        Feeder feeder(body, {.sendBytes = body.size()});
        std::thread writer = Start(feeder, 400000);
        RingSource source(*session);
        RingConsumer consumer(*session, body, {.maxBlock = 8000, .maxQueued = 8});
        const uint32_t start = GetTickCountMs();
        const uint64_t delivered = consumer.Run(&source);
        EXPECT_LT(GetTickCountMs() - start, 4000u);
        writer.join();
        EXPECT_EQ(consumer.Mismatches(), 0);
        EXPECT_GT(delivered + 8001, 400000u);
    }
}

// A steady trickle never leaves the socket quiet for long: a reader waiting for a block must still
// get it soon after its bytes arrived, not when a batch of them has gathered. Only the reads that
// had to wait tell how soon the reader is woken (the others found their block there, as when the
// reader catches up after a stall of a busy machine); the typical one is judged.
TEST_F(DownloadRingTest, ATrickleReachesTheReaderBlockByBlock) {
    session->waits = StreamWaits{};
    const auto body = RandomBytes(300000, 47);
    Feeder feeder(body, {.sendBytes = body.size(), .pieceSize = 200, .pieceGapUs = 300});
    std::thread writer = Start(feeder, 300000);
    LastBlock sink(Stream());
    std::vector<uint32_t> wakeLagsMs;
    for (uint64_t offset = 0; offset + 2000 < 150000; offset += 1000) {
        // The read needs one byte beyond its block.
        const bool waits = Stream().bytesDownloaded.load() < offset + 1001;
        StreamRead(*session, &sink, PART_TAG_BODY, 1000, nullptr);
        ASSERT_EQ(sink.got, 1000u);
        ASSERT_EQ(std::memcmp(sink.data, body.data() + offset, 1000), 0);
        session->SetConsumedPos(sink.data);
        const uint32_t arrived = feeder.SentTickAt(offset + 1001);
        if (waits && arrived != 0) wakeLagsMs.push_back(GetTickCountMs() - arrived);
    }
    Stream().stopRequested.store(1);
    shutdown(feeder.ReaderSocket(), SHUT_RDWR);
    writer.join();
    ASSERT_FALSE(wakeLagsMs.empty()) << "the reader never had to wait";
    std::sort(wakeLagsMs.begin(), wakeLagsMs.end());
    // A few milliseconds; a reader woken only per batch waits for a pause in the trickle or the
    // batch's end, mostly a hundred milliseconds or more.
    EXPECT_LT(wakeLagsMs[wakeLagsMs.size() / 2], 50u) << wakeLagsMs.size() << " waits";
}

TEST_F(DownloadRingTest, ServerClosingAfterHalfEndsTheStreamAtWhatArrived) {
    const auto body = RandomBytes(300000, 13);
    Feeder feeder(body, {.sendBytes = 150000});
    std::thread writer = Start(feeder, 300000);
    RingSource source(*session);
    RingConsumer consumer(*session, body, {});
    const uint64_t delivered = consumer.Run(&source);
    writer.join();
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_FINISHED);
    EXPECT_EQ(Stream().streamLength.load(), 150000u);
    EXPECT_EQ(consumer.Mismatches(), 0);
    EXPECT_LE(delivered, 150000u);
    EXPECT_GT(delivered + 20001, 150000u);
}

TEST_F(DownloadRingTest, ShortStreamFinishesWithoutPassingThroughPreloaded) {
    const auto body = RandomBytes(60000, 17);
    Feeder feeder(
        body, {.sendBytes = body.size(), .pieceSize = 1000, .pauseAfter = 30000, .pauseMs = 100});
    std::atomic<bool> sawPreloaded{false};
    std::atomic<bool> done{false};
    std::thread monitor([&] {
        while (!done.load()) {
            if (Stream().downloadState.load() == DOWNLOAD_PRELOADED) sawPreloaded.store(true);
            std::this_thread::yield();
        }
    });
    std::thread writer = Start(feeder, 60000);
    writer.join();
    done.store(true);
    monitor.join();
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_FINISHED);
    EXPECT_FALSE(sawPreloaded.load());
}

TEST_F(DownloadRingTest, PreloadStateFollowsTheThresholdThenPacing) {
    tuning.values.INITIAL_PRELOAD = 20000;
    tuning.values.INTERNET_READ_SLEEP = 200;
    UseRing(100000);
    const auto body = RandomBytes(60000, 19);
    Feeder feeder(body, {.sendBytes = body.size()});
    std::thread writer = Start(feeder, 60000);
    // Back to back up to the preload, then one chunk of 1024 per 200 ms.
    while (Stream().downloadState.load() == DOWNLOAD_PRELOADING) SleepMs(1);
    const uint32_t atPreload = Stream().bytesDownloaded.load();
    EXPECT_GE(atPreload, 20000u);
    EXPECT_LT(atPreload, 20000u + 5 * 1024u);
    SleepMs(500);
    EXPECT_LE(Stream().bytesDownloaded.load(), atPreload + 6 * 1024u);
    Stream().stopRequested.store(1);
    writer.join();
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_FINISHED);  // stopped after the pacing pause
}

TEST_F(DownloadRingTest, SilentSocketEndsAfterTheRetriesOfTimedOutReceives) {
    tuning.values.LOOP_TCP_NO_OF_TIMES = 2;
    UseRing(100000);
    session->waits.receiveRetryMs = 50;
    const auto body = RandomBytes(100000, 23);
    Feeder feeder(body, {.sendBytes = 30000, .closeAtEnd = false});
    feeder.SetReceiveTimeout(150);
    std::thread writer = Start(feeder, 100000);
    writer.join();
    // Timed from the feeder's last send, not from when this thread would have noticed it.
    const uint32_t elapsed = GetTickCountMs() - feeder.SentTickAt(30000);
    // Three receives of 150 ms with two 50 ms pauses between them.
    EXPECT_GE(elapsed, 400u);
    EXPECT_LT(elapsed, 3000u);
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_FINISHED);
    EXPECT_EQ(Stream().streamLength.load(), 30000u);
}

TEST_F(DownloadRingTest, StopEndsAFullRingWaitPromptly) {
    session->waits = StreamWaits{};  // the real 5 s full-ring wait
    const auto body = RandomBytes(400000, 29);
    Feeder feeder(body, {.sendBytes = body.size()});
    std::thread writer = Start(feeder, 400000);
    // Nothing is consumed: the writer fills one lap and waits. A full ring counts as preloaded.
    while (Stream().downloadState.load() == DOWNLOAD_PRELOADING) SleepMs(1);
    SleepMs(100);
    EXPECT_LT(Stream().bytesDownloaded.load(), 100000u);
    EXPECT_GT(Stream().bytesDownloaded.load(), 95000u);
    const uint32_t start = GetTickCountMs();
    Stream().stopRequested.store(1);
    writer.join();
    EXPECT_LT(GetTickCountMs() - start, 1000u);
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_PRELOADED);
}

// The state a stop leaves depends on where the thread saw it; in no case may it end without
// leaving the loop promptly, and never with the stream length cut.
TEST_F(DownloadRingTest, AStopLeavesTheStateOfThePointWhereItWasSeen) {
    struct Case {
        const char* name;
        Feeder::Plan plan;
        int32_t preload;
        int32_t readSleepMs;
        DownloadState before;  // reached before the stop
        DownloadState after;
    } cases[] = {
        {"after a receive, still preloading",
         {.sendBytes = 400000, .pieceSize = 100, .pieceGapUs = 20000},
         512000,
         0,
         DOWNLOAD_PRELOADING,
         DOWNLOAD_PRELOADED},
        {"waiting for room in a full ring",
         {.sendBytes = 400000},
         512000,
         0,
         DOWNLOAD_PRELOADED,
         DOWNLOAD_PRELOADED},
        {"in the pacing pause",
         {.sendBytes = 400000},
         20000,
         200,
         DOWNLOAD_PRELOADED,
         DOWNLOAD_FINISHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuning.values.INITIAL_PRELOAD = c.preload;
        tuning.values.INTERNET_READ_SLEEP = c.readSleepMs;
        UseRing(100000);
        session->waits = StreamWaits{};  // the real 5 s full-ring wait
        const auto body = RandomBytes(400000, 53);
        Feeder feeder(body, c.plan);
        std::thread writer = Start(feeder, 400000);
        while (Stream().bytesDownloaded.load() < 1000 || Stream().downloadState.load() != c.before)
            SleepMs(1);
        SleepMs(50);
        const uint32_t start = GetTickCountMs();
        Stream().stopRequested.store(1);
        writer.join();
        EXPECT_LT(GetTickCountMs() - start, 1000u);
        EXPECT_EQ(Stream().downloadState.load(), c.after);
        EXPECT_EQ(Stream().streamLength.load(), 400000u);
    }
}

TEST_F(DownloadRingTest, StopEndsAWaitingReadWithNoBytes) {
    session->waits = StreamWaits{};  // the real 500 ms read wait
    const auto body = RandomBytes(100000, 31);
    Feeder feeder(body, {.sendBytes = 1000, .closeAtEnd = false});
    std::thread writer = Start(feeder, 100000);
    while (Stream().bytesDownloaded.load() < 1000) SleepMs(1);
    std::thread stopper([this] {
        SleepMs(150);
        Stream().stopRequested.store(1);
    });
    LastBlock sink(Stream());
    StreamRead(*session, &sink, PART_TAG_HEAD, 15, nullptr);  // there: delivered at once
    EXPECT_EQ(sink.got, 15u);
    const uint32_t start = GetTickCountMs();
    StreamRead(*session, &sink, PART_TAG_BODY, 5000, nullptr);
    EXPECT_EQ(sink.got, 0u);
    EXPECT_EQ(sink.calls, 2);
    EXPECT_LT(GetTickCountMs() - start, 1500u);
    stopper.join();
    // The writer sits in a receive without time-out: the connection's end releases it.
    shutdown(feeder.ReaderSocket(), SHUT_RDWR);
    writer.join();
}

TEST_F(DownloadRingTest, SkipMovesThroughTheRingEnd) {
    const auto body = RandomBytes(250000, 37);
    Feeder feeder(body, {.sendBytes = body.size()});
    std::thread writer = Start(feeder, 250000);
    LastBlock sink(Stream());
    uint64_t offset = 0;
    // Read and skip alternately across two ring ends; consume as we go.
    while (offset + 40000 < 250000) {
        StreamRead(*session, &sink, PART_TAG_BODY, 20000, nullptr);
        ASSERT_EQ(sink.got, 20000u);
        ASSERT_EQ(std::memcmp(sink.data, body.data() + offset, 20000), 0) << offset;
        Stream().consumedPos.store(sink.data);
        StreamSkip(*session, 17000);
        offset += 37000;
    }
    Stream().stopRequested.store(1);
    writer.join();
}

// Large pictures come in blocks of megabytes: one that crosses the ring's end is made contiguous
// behind the ring, as a small one is.
TEST_F(DownloadRingTest, BlocksOfMegabytesCrossTheRingEndIntact) {
    UseRing(3000000);
    const auto body = RandomBytes(3500000, 43);
    Feeder feeder(body, {.sendBytes = body.size(), .pieceSize = 65536});
    std::thread writer = Start(feeder, uint32_t(body.size()));
    LastBlock sink(Stream());
    // The third block runs 400,001 bytes over the end of the ring's lap (2,999,999 bytes).
    uint64_t offset = 0;
    for (uint32_t size : {1000000u, 1000000u, 1400000u}) {
        StreamRead(*session, &sink, PART_TAG_BODY, size, nullptr);
        ASSERT_EQ(sink.got, size) << offset;
        ASSERT_EQ(std::memcmp(sink.data, body.data() + offset, size), 0) << offset;
        Stream().consumedPos.store(sink.data);
        offset += size;
    }
    EXPECT_EQ(sink.failures, 0);
    Stream().stopRequested.store(1);
    writer.join();
}

// A block the ring can never hold (half a lap or more: the player keeps data in it too) is
// refused with the size code at once, instead of a wait that never ends or a read past the ring.
TEST_F(DownloadRingTest, BlocksTheRingCanNeverHoldAreRefusedWithTheSizeCode) {
    const auto body = RandomBytes(100000, 47);
    Feeder feeder(body, {.sendBytes = body.size()});
    std::thread writer = Start(feeder, 100000);
    struct Case {
        uint32_t size;
        bool refused;
    };
    // The ring of 100,000 bytes holds 99,999 stream bytes a lap.
    const Case cases[] = {{60000, true}, {49999, true}, {49998, false}, {5000000, true}};
    LastBlock sink(Stream());
    uint64_t offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const int calls = sink.calls, failures = sink.failures;
        StreamRead(*session, &sink, PART_TAG_BODY, c.size, nullptr);
        if (c.refused) {
            EXPECT_EQ(sink.calls, calls);
            EXPECT_EQ(sink.failures, failures + 1);
            EXPECT_EQ(sink.failedCode, ERR_TOO_LARGE);
            EXPECT_EQ(Stream().readOffset.load(), offset);
        } else {
            EXPECT_EQ(sink.failures, failures);
            ASSERT_EQ(sink.got, c.size);
            EXPECT_EQ(std::memcmp(sink.data, body.data() + offset, c.size), 0);
            offset += c.size;
        }
    }
    Stream().stopRequested.store(1);
    writer.join();
}

// A connection whose body sends `bytes` bytes of 0x5A and is then lost; every reopen is recorded
// and fails. Only the download thread touches it until the thread ended.
class LosingBody final : public IBodyConnection {
  public:
    explicit LosingBody(uint32_t bytes) : left_(bytes) {}
    long Receive(uint8_t* target, uint32_t size, IReceiveIdle&) override {
        const uint32_t n = std::min(size, left_);
        std::memset(target, 0x5A, n);
        left_ -= n;
        return long(n);
    }
    bool SocketTransport() const override { return false; }
    bool CanReopen() const override { return true; }
    int Reopen(uint64_t offset, uint64_t total, uint64_t*) override {
        reopens.emplace_back(offset, total);
        return -1;
    }
    std::vector<std::pair<uint64_t, uint64_t>> reopens;  // (offset, total)

  private:
    uint32_t left_;
};

// Streams of 4 GiB and more: the counters go on past 4 GiB, and a lost connection is resumed
// from the true first missing byte.
TEST_F(DownloadRingTest, CountersAndResumesGoBeyondFourGibibytes) {
    const uint64_t start = 5000000000u;
    const uint64_t total = start + 100000;
    ResetStreamState(*session, total);
    // As if the first five gigabytes had arrived and been played.
    StreamBuffer& sb = Stream();
    const uint64_t lap = sb.ringSize.load() - 1;
    sb.bytesDownloaded = start;
    sb.readOffset = start;
    sb.parserPosition = start;
    sb.consumedPos = sb.bufferMemory.load() + start % lap;
    session->waits.resumePauseMs = 1;
    LosingBody body(1000);
    DownloadTransport transport;
    transport.contentLength = total;
    transport.connection = &body;
    std::thread writer([this, transport] { DownloadThread(*session, transport); });
    const bool finished =
        WaitUntil([&sb] { return sb.downloadState.load() == DOWNLOAD_FINISHED; }, 5000);
    sb.stopRequested.store(1);  // a writer that lost count waits for room that never comes
    writer.join();
    ASSERT_TRUE(finished);
    using Reopens = std::vector<std::pair<uint64_t, uint64_t>>;
    EXPECT_EQ(body.reopens, Reopens(STREAM_MAX_RESUMES, {start + 1000, total}));
    EXPECT_EQ(sb.streamLength.load(), start + 1000);
    EXPECT_EQ(sb.downloadTruncated.load(), 1);
    // The bytes lie where the reader looks for them.
    LastBlock sink(sb);
    StreamRead(*session, &sink, PART_TAG_BODY, 999, nullptr);
    ASSERT_EQ(sink.got, 999u);
    EXPECT_EQ(sink.data, sb.bufferMemory.load() + start % lap);
    EXPECT_TRUE(std::all_of(sink.data, sink.data + 999, [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(DownloadRingTest, NoRingMeansNoDeliveryAndAFinishedDownload) {
    NewSession();
    const auto body = RandomBytes(5000, 41);
    Feeder feeder(body, {.sendBytes = body.size()});
    std::thread writer = Start(feeder, 5000);
    writer.join();
    EXPECT_EQ(Stream().downloadState.load(), DOWNLOAD_FINISHED);
    LastBlock sink(Stream());
    StreamRead(*session, &sink, PART_FILE_HEADER, 9, nullptr);
    EXPECT_EQ(sink.calls, 0);
}

}  // namespace
