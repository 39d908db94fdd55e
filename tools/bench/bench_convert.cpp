// Conversion and scaling micro-benchmarks: each RGB565 path, libswscale's yuv420p to rgb565 as the
// baseline, and the two nearest-neighbour scalers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/PictureConversion.h"
#include "engine/PictureConversionPaths.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// A decoded-looking picture: random planes with packed strides, and room for its RGB565 form.
struct Yuv420Frame {
    // Chroma planes are half size, rounded up: 176x144 gives 88x72, and 5x3 gives 3x2. rgb holds 2
    // bytes per pixel. The fixed seed makes every run convert the same samples.
    Yuv420Frame(int w, int h)
        : width(w),
          height(h),
          y(std::size_t(w) * h),
          u(std::size_t((w + 1) / 2) * ((h + 1) / 2)),
          v(u.size()),
          rgb(std::size_t(w) * h * 2) {
        std::mt19937 random(1234);
        for (auto* plane : {&y, &u, &v})
            for (auto& sample : *plane) sample = uint8_t(random());
    }
    int width, height;
    std::vector<uint8_t> y, u, v, rgb;
};

// Converts the frame into f.rgb with packed strides (width*2 for the output, width for luma,
// half-width rounded up for chroma). Items are pixels per iteration, so the rate reads as pixels
// per second. ClobberMemory keeps the stores from being dropped.
void RunPath(benchmark::State& state, picture::Rgb565Path path) {
    Yuv420Frame f(int(state.range(0)), int(state.range(1)));
    const int chromaStride = (f.width + 1) / 2;
    for (auto _ : state) {
        path(f.rgb.data(), f.width * 2, f.y.data(), f.width, f.u.data(), chromaStride, f.v.data(),
             chromaStride, f.width, f.height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * f.width * f.height);
}

void BM_ConvertRgb565Scalar(benchmark::State& state) { RunPath(state, picture::Rgb565Scalar); }

void BM_ConvertRgb565Best(benchmark::State& state) {
    // The label records which path BestRgb565Path chose on this processor; ConvertCommand reads
    // this benchmark by its name.
    state.SetLabel(picture::BestRgb565PathName());
    RunPath(state, picture::BestRgb565Path());
}

#if defined(__x86_64__)
void BM_ConvertRgb565Sse2(benchmark::State& state) { RunPath(state, picture::Rgb565Sse2); }

void BM_ConvertRgb565Avx2(benchmark::State& state) {
    // Skipped rather than run, since AVX2 instructions would fault on a processor without them.
    if (!picture::CpuHasAvx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    RunPath(state, picture::Rgb565Avx2);
}
#endif

// Same input as the RGB565 paths, written at 4 bytes per pixel, and only at 320x240.
void BM_CherryRgb32(benchmark::State& state) {
    Yuv420Frame f(int(state.range(0)), int(state.range(1)));
    std::vector<uint8_t> out(std::size_t(f.width) * f.height * 4);
    const int chromaStride = (f.width + 1) / 2;
    for (auto _ : state) {
        cherry(out.data(), f.width * 4, f.y.data(), f.width, f.u.data(), chromaStride, f.v.data(),
               chromaStride, f.width, f.height, CHERRY_RGB32, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * f.width * f.height);
}

// Converts at the same size in and out, so the timing is colour conversion with no resizing. If
// sws_getContext fails, the benchmark is skipped, and the context is freed after the loop.
void RunSwscale(benchmark::State& state, int flags) {
    Yuv420Frame f(int(state.range(0)), int(state.range(1)));
    SwsContext* context = sws_getContext(f.width, f.height, AV_PIX_FMT_YUV420P, f.width, f.height,
                                         AV_PIX_FMT_RGB565, flags, nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const int chromaStride = (f.width + 1) / 2;
    const uint8_t* const planes[3] = {f.y.data(), f.u.data(), f.v.data()};
    const int strides[3] = {f.width, chromaStride, chromaStride};
    uint8_t* const out[1] = {f.rgb.data()};
    const int outStride[1] = {f.width * 2};
    for (auto _ : state) {
        sws_scale(context, planes, strides, 0, f.height, out, outStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations() * f.width * f.height);
}

// ConvertCommand takes the faster of these two as its baseline.
void BM_SwscaleRgb565Point(benchmark::State& state) { RunSwscale(state, SWS_POINT); }
void BM_SwscaleRgb565FastBilinear(benchmark::State& state) { RunSwscale(state, SWS_FAST_BILINEAR); }

// 320x240 RGB565 to 240x180.
struct ScalePictures {
    // Seed 99 fills the source with fixed random 16-bit pixels; the destination is 240x180.
    ScalePictures() : src(320 * 240), dst(240 * 180) {
        std::mt19937 random(99);
        for (auto& p : src) p = uint16_t(random());
    }
    std::vector<uint16_t> src, dst;
};

// Items count destination pixels, 43200 per iteration.
void BM_Pineapple(benchmark::State& state) {
    ScalePictures p;
    for (auto _ : state) {
        pineapple(p.dst.data(), 240, 180, p.src.data(), 320, 240);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 240 * 180);
}

void BM_ScaleTableApply(benchmark::State& state) {
    ScalePictures p;
    ScaleTable table;
    // The table is built once outside the loop, so only Apply is timed; a non-zero Rebuild skips
    // the benchmark.
    if (table.Rebuild(240, 180, 320, 240) != 0) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        table.Apply(p.dst.data(), 240, 180, p.src.data(), 320, 240);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 240 * 180);
}

// Each size becomes range(0) and range(1), width then height.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({320, 240})->Args({176, 144})->Unit(benchmark::kNanosecond);
}

}  // namespace

BENCHMARK(BM_ConvertRgb565Scalar)->Apply(Sizes);
BENCHMARK(BM_ConvertRgb565Best)->Apply(Sizes);
#if defined(__x86_64__)
BENCHMARK(BM_ConvertRgb565Sse2)->Apply(Sizes);
BENCHMARK(BM_ConvertRgb565Avx2)->Apply(Sizes);
#endif
// 320x240 only.
BENCHMARK(BM_CherryRgb32)->Args({320, 240})->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SwscaleRgb565Point)->Apply(Sizes);
BENCHMARK(BM_SwscaleRgb565FastBilinear)->Apply(Sizes);
// No Args: the sizes are fixed inside ScalePictures.
BENCHMARK(BM_Pineapple)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ScaleTableApply)->Unit(benchmark::kNanosecond);
