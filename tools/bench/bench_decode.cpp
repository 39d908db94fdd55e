// Decoding cost: MP3 frames through libmad and the resampler, Sorenson H.263 samples through
// libavcodec with and without the RGB565 conversion. Media are made once with the ffmpeg command.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/FlvVideoDecoder.h"
#include "engine/Mp3Decoder.h"
#include "tools/media/FfmpegMedia.h"
#include "tools/media/FlvTagWalker.h"

namespace {

// Path of the bench medium, made on first use by the tests' media maker; empty when ffmpeg is
// missing or failed.
std::string BenchMedia(const std::string& name, const std::string& ffmpegArgs) {
    return MakeMedia("/tmp/qelozy-bench", name, ffmpegArgs);
}

// 8 and 9 are the FLV tag types for audio and video.
std::vector<std::vector<uint8_t>> Samples(const std::string& path, uint8_t type) {
    return FlvTestPayloads(ReadFlvTestTags(path), type);
}

// range(0) is the source sample rate. Init(24000) runs every iteration, so each pass starts fresh.
// Only frames that decode with 0 add to samples. The counter divides by 24000, the rate Init asks
// for, to give seconds of sound per second of wall time.
void BM_Mp3DecodeAndResample(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const std::string r = std::to_string(rate);
    // Stereo, the same tone on both channels.
    const std::string path = BenchMedia("tone_" + r + ".flv", ToneFlvArgs(10, rate, 1000, 1000));
    if (path.empty()) {
        state.SkipWithError("ffmpeg is missing: no media");
        return;
    }
    const auto frames = Samples(path, 8);
    std::unique_ptr<CMp3Decoder> decoder(new CMp3Decoder);
    std::vector<int16_t> pcm(PCM_BUFFER_SAMPLES);
    uint64_t samples = 0;
    for (auto _ : state) {
        decoder->Init(24000);
        for (const auto& f : frames) {
            // Reset before every call because Decode writes the produced count back through it.
            uint32_t count = PCM_BUFFER_SAMPLES;
            if (decoder->Decode(f.data(), uint32_t(f.size()), pcm.data(), &count) == 0)
                samples += count;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames.size()));
    state.counters["audio_s_per_s"] =
        benchmark::Counter(double(samples) / 24000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3DecodeAndResample)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// The last Decode argument is 0 to convert to RGB565 and 1 to skip it. Open and Close bracket each
// pass, so every pass decodes the samples from the first one on. Decode results are not checked.
void BM_H263Decode(benchmark::State& state) {
    const bool convert = state.range(0) != 0;
    const std::string path = BenchMedia("video_320x240.flv", FlvArgs(10, "320x240", 25, 0));
    if (path.empty()) {
        state.SkipWithError("ffmpeg is missing: no media");
        return;
    }
    const auto frames = Samples(path, 9);
    std::unique_ptr<CFlvVideoDecoder> decoder(new CFlvVideoDecoder);
    std::vector<uint8_t> out(DECODED_FRAME_BYTES);
    for (auto _ : state) {
        if (decoder->Open(2) != 0) {
            state.SkipWithError("decoder does not open");
            return;
        }
        for (const auto& f : frames) {
            uint32_t bytes = DECODED_FRAME_BYTES;
            uint8_t got = 0;
            int width = 0, height = 0;
            decoder->Decode(f.data(), uint32_t(f.size()), out.data(), &bytes, &got, &width, &height,
                            convert ? 0 : 1);
        }
        benchmark::DoNotOptimize(out.data());
        decoder->Close();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames.size()));
    state.SetLabel(convert ? "decode+rgb565" : "decode only");
}
// Arg(1) runs decode with conversion, Arg(0) decode only.
BENCHMARK(BM_H263Decode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
