// Demultiplexing speed: an FLV built in memory, pulled through the same source and parser the
// player uses, into a sink that only counts. Reports bytes of stream per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/FlvParser.h"
#include "engine/MemorySource.h"
#include "stream/StreamSession.h"
#include "tools/media/FlvBytes.h"

namespace {

class CountingSink : public IParserSink {
  public:
    void OnFileHeader(const char*, int) override {}
    int QueueVideoMessage(const uint8_t*, uint32_t) override { return 0; }
    int QueueAudioMessage(const uint8_t*, uint32_t) override { return 0; }
    void OnError(int, int) override { finished = true; }
    void OnEndOfData() override { finished = true; }
    int DecodeVideoNow(const uint8_t*, uint32_t, int, int) override { return 0; }
    int DecodeAudioNow(const uint8_t*, uint32_t, int, uint32_t) override { return 0; }
    int AddPacket(const uint8_t*, uint32_t length, const MediaPacketInfo&) override {
        ++packets;
        bytes += length;
        return 0;
    }

    bool finished = false;
    uint64_t packets = 0;
    uint64_t bytes = 0;
};

// About `seconds` of a 25 frame/s video with MP3 audio (26 ms frames of `audioBytes`), key frames
// of 8 KB and inter frames of 1-3 KB, as the encoder makes them at small picture sizes.
std::vector<uint8_t> MakeStream(int seconds, uint32_t audioBytes) {
    FlvBytes flv;
    flv.Tag(18, 0, std::vector<uint8_t>(300, 0x02));
    uint32_t audioTime = 0;
    for (int frame = 0; frame < seconds * 25; ++frame) {
        const uint32_t videoTime = uint32_t(frame) * 40;
        while (audioTime <= videoTime) {
            flv.Audio(audioTime, audioBytes);
            audioTime += 26;
        }
        const bool key = frame % 25 == 0;
        flv.Video(videoTime, key ? 8000 : 1000 + (frame * 397) % 2000, key ? 0x12 : 0x22);
    }
    flv.Pad(2048);  // keeps every tag out of the final kilobyte
    return flv.Bytes();
}

void Demux(benchmark::State& state, const std::vector<uint8_t>& stream) {
    StreamSession session{Tuning{}};
    CMemorySource source(session, stream.data(), stream.size());
    CFlvParser parser(&source, session);
    source.sink = &parser;
    uint64_t packets = 0;
    for (auto _ : state) {
        CountingSink sink;
        parser.sink = &sink;
        source.Open(nullptr);
        parser.ReadFileHeader();
        while (!sink.finished) parser.ReadNextTag();
        packets += sink.packets;
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}

void BM_DemuxTypicalStream(benchmark::State& state) {
    static const std::vector<uint8_t> stream = MakeStream(60, 209);
    Demux(state, stream);
}
BENCHMARK(BM_DemuxTypicalStream);

// Tiny audio tags: the per-tag cost dominates.
void BM_DemuxTinyTags(benchmark::State& state) {
    static const std::vector<uint8_t> stream = MakeStream(60, 8);
    Demux(state, stream);
}
BENCHMARK(BM_DemuxTinyTags);

}  // namespace
