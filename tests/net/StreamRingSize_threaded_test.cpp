// The stream ring sized from the stream's bitrate: a high-rate stream with key frames of megabytes
// streamed from a local HTTP server through the network source and the demultiplexer, consumed in
// real time by a stand-in for the player that follows the player's queue rules (600 samples or a
// full ring to start, a rebuffering at 15 samples or fewer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "engine/FlvParser.h"
#include "net/NetworkSource.h"
#include "platform/Thread.h"
#include "platform/Tick.h"
#include "stream/StreamSession.h"
#include "stream/TuningConfig.h"
#include "support/FaultHttpServer.h"
#include "tools/media/Amf0Bytes.h"
#include "tools/media/FlvBytes.h"

namespace {

constexpr uint32_t kQueueTarget = 600;
constexpr uint32_t kUnderrunLevel = 15;
constexpr uint32_t kTuningRing = 5120000;

// Plays what the demultiplexer hands over at the samples' time stamps, releasing each sample's
// bytes (consumedPos) once its time has come. Playback thread only.
class RealTimeConsumer : public IParserSink {
  public:
    explicit RealTimeConsumer(StreamSession& session) : session_(session) {}

    void OnFileHeader(const char*, int) override {}
    int QueueVideoMessage(const uint8_t*, uint32_t) override { return 0; }
    int QueueAudioMessage(const uint8_t*, uint32_t) override { return 0; }
    void OnError(int code, int) override {
        error = code;
        ended_ = true;
    }
    void OnEndOfData() override { ended_ = true; }
    int DecodeVideoNow(const uint8_t*, uint32_t, int, int) override { return 0; }
    int DecodeAudioNow(const uint8_t*, uint32_t, int, uint32_t) override { return 0; }
    int AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) override {
        queue_.push_back({data, length, info.timestamp});
        ++packets;
        return 0;
    }

    // Pulls and plays until the data ended and every sample was played.
    void Run(CFlvParser& parser) {
        StreamBuffer& sb = session_.buffer;
        parser.ReadFileHeader();
        bool playing = false;
        uint32_t startTick = 0, startTs = 0;
        while (!ended_ || !queue_.empty()) {
            if (!ended_ && queue_.size() < kQueueTarget) parser.ReadNextTag();
            if (error != 0) return;
            const bool ringFull = StreamRingFull(sb);
            if (!playing && (queue_.size() >= kQueueTarget || ended_ || ringFull)) {
                playing = true;
                sb.playingFlag.store(1);
                startTick = GetTickCountMs();
                startTs = queue_.empty() ? 0 : queue_.front().timestamp;
            }
            if (!playing) continue;
            if (!ended_ && queue_.size() <= kUnderrunLevel && !ringFull) {
                ++rebuffers;
                playing = false;
                sb.playingFlag.store(0);
                continue;
            }
            const uint32_t clock = startTs + (GetTickCountMs() - startTick);
            bool released = false;
            while (!queue_.empty() && queue_.front().timestamp <= clock) {
                const Sample done = queue_.front();
                queue_.pop_front();
                session_.SetConsumedPos(queue_.empty() ? done.data + done.length
                                                       : queue_.front().data);
                released = true;
            }
            // Nothing to read and nothing due: wait for the next sample's time.
            if (!released && (ended_ || queue_.size() >= kQueueTarget)) SleepMs(2);
        }
    }

    int error = 0;
    int rebuffers = 0;
    uint32_t packets = 0;

  private:
    struct Sample {
        const uint8_t* data;
        uint32_t length;
        uint32_t timestamp;
    };
    StreamSession& session_;
    std::deque<Sample> queue_;
    bool ended_ = false;
};

// Video at 30 fps for `seconds`: a key frame of 3,000,000 bytes every 5 s, 14,000-byte frames
// between them (about 8,000 kbit/s), after a metadata tag saying so when `withMetadata`.
std::vector<uint8_t> HighRateStream(int seconds, bool withMetadata) {
    FlvBytes bytes;
    if (withMetadata) {
        Amf0Bytes meta;
        meta.String("onMetaData").EcmaArray(4);
        meta.Name("duration").Number(seconds).Name("width").Number(1920);
        meta.Name("videodatarate").Number(7800).Name("audiodatarate").Number(200).End();
        bytes.Tag(18, 0, meta.Bytes());
    }
    for (int frame = 0; frame < seconds * 30; ++frame) {
        const bool key = frame % 150 == 0;
        std::vector<uint8_t> body = FlvBytes::Body(key ? 0x17 : 0x27, key ? 3000000 : 14000);
        body[1] = 1;  // AVC NAL units, composition offset 0
        body[2] = body[3] = body[4] = 0;
        bytes.Tag(9, uint32_t(frame) * 1000 / 30, body);
    }
    return bytes.Pad(2048).Bytes();
}

struct StreamedRun {
    int error = -1;
    int rebuffers = -1;
    uint32_t packets = 0;
    uint32_t ringSize = 0;
    uint32_t wallMs = 0;
    bool stopped = false;  // stalled for good
};

StreamedRun PlayStreamed(const std::vector<uint8_t>& file, int transport) {
    FaultHttpServer server(file);
    EXPECT_TRUE(server.Ok());
    Tuning tuning;
    tuning.values.PLAYER_BUFFER_SIZE = kTuningRing;
    tuning.values.USE_TCP_BASED = transport;
    // A connection fast enough for the rate (the default pacing, 1,024 bytes per 10 ms, is not).
    tuning.values.INTERNET_BUFFER_READ_SIZE = 65536;
    tuning.values.INTERNET_READ_SLEEP = 1;
    StreamSession session(tuning);
    EXPECT_TRUE(session.AllocateRing());
    CNetworkSource source(session);
    StreamedRun run;
    if (source.Open(server.Url().c_str()) != 0) return run;
    const uint32_t start = GetTickCountMs();
    while (session.buffer.downloadState.load() == DOWNLOAD_PRELOADING) SleepMs(1);
    CFlvParser parser(&source, session);
    RealTimeConsumer consumer(session);
    source.sink = &parser;
    parser.sink = &consumer;
    // A playback that stalls for good is ended, so that the test reports instead of hanging.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int ms = 0; ms < 30000 && !done.load(); ms += 10) SleepMs(10);
        if (!done.load()) session.buffer.stopRequested.store(1);
    });
    consumer.Run(parser);
    done.store(true);
    watchdog.join();
    run.stopped = session.buffer.stopRequested.load() != 0;
    run.wallMs = GetTickCountMs() - start;
    run.ringSize = session.buffer.ringSize.load();
    source.Close();
    run.error = consumer.error;
    run.rebuffers = consumer.rebuffers;
    run.packets = consumer.packets;
    return run;
}

TEST(StreamRingSizeTest, AHighRateStreamPlaysThroughTheRingItsMetadataAsksFor) {
    constexpr int kSeconds = 8;
    const std::vector<uint8_t> file = HighRateStream(kSeconds, true);
    for (int transport : {1, 0}) {
        SCOPED_TRACE(transport ? "sockets" : "client");
        const StreamedRun run = PlayStreamed(file, transport);
        EXPECT_FALSE(run.stopped);
        EXPECT_EQ(run.error, 0);
        EXPECT_EQ(run.rebuffers, 0);
        EXPECT_EQ(run.packets, uint32_t(kSeconds * 30));
        // 8 s of 8,000 kbit/s.
        EXPECT_EQ(run.ringSize, 8000000u);
        // Played at its pace once the ring was full: the media's length and a start-up.
        EXPECT_GE(run.wallMs, uint32_t(kSeconds * 1000 - 100));
        EXPECT_LE(run.wallMs, uint32_t(kSeconds * 1000 + 3000));
    }
}

TEST(StreamRingSizeTest, WithoutMetadataTheTuningRingStays) {
    // The same stream without a word of its rate: a 3 MB body is more than half of the tuning
    // ring, which is refused as before.
    const StreamedRun run = PlayStreamed(HighRateStream(2, false), 1);
    EXPECT_EQ(run.ringSize, kTuningRing);
    EXPECT_EQ(run.error, ERR_TOO_LARGE);
}

}  // namespace
