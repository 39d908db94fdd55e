/*
 * Owns the ring's memory and updates the shared ring record: allocation and release, marking a
 * stream that is fully at hand as downloaded, and publishing how far the player has consumed,
 * which wakes a waiting writer only once enough room is freed.
 */
#include "stream/StreamBuffer.h"

#include <algorithm>
#include <cstdlib>

#include "stream/TuningConfig.h"

StreamBuffer g_streamBuffer;

namespace {
constexpr int64_t kRoomWakeBytes = 256 * 1024;
}

bool AllocateStreamBuffer() {
    // A second call keeps the existing ring rather than allocating again.
    if (g_streamBuffer.bufferMemory.load()) return true;
    if (g_tuning.PLAYER_BUFFER_SIZE <= 0) return false;
    const size_t bytes = static_cast<size_t>(g_tuning.PLAYER_BUFFER_SIZE) + STREAM_SPILL_SIZE;
    // If calloc fails, ringSize is stored as 0, so the size and the memory agree.
    auto* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
    g_streamBuffer.ringSize.store(memory ? static_cast<uint32_t>(g_tuning.PLAYER_BUFFER_SIZE) : 0);
    g_streamBuffer.bufferMemory.store(memory);
    return memory != nullptr;
}

void ReleaseStreamBuffer() {
    // exchange makes a second release free null, which free ignores.
    std::free(g_streamBuffer.bufferMemory.exchange(nullptr));
    g_streamBuffer.ringSize.store(0);
}

void SetStreamCompleteState(uint32_t length) {
    g_streamBuffer.streamLength.store(length);
    g_streamBuffer.parserPosition.store(0);
    g_streamBuffer.bytesDownloaded.store(length);
    g_streamBuffer.consumedPos.store(nullptr);
    g_streamBuffer.consumedAtWake.store(nullptr);
    g_streamBuffer.stopRequested.store(0);
    g_streamBuffer.downloadTruncated.store(0);
    g_streamBuffer.downloadState.store(DOWNLOAD_FINISHED);
}

void SetConsumedPos(const uint8_t* data) {
    StreamBuffer& sb = g_streamBuffer;
    sb.consumedPos.store(data, std::memory_order_release);
    const uint8_t* const last = sb.consumedAtWake.load(std::memory_order_relaxed);
    const uint32_t ringSize = sb.ringSize.load(std::memory_order_relaxed);
    if (last && ringSize > 1) {
        const int64_t lap = ringSize - 1;
        // Bytes moved on a lap of ringSize - 1, kept non-negative across the wrap: with a lap of
        // 1000000, moving from offset 900000 to 100000 gives 200000, which is under min(256 KiB,
        // 250000), so there is no wake.
        const int64_t released = ((data - last) % lap + lap) % lap;
        const int64_t worthwhile = std::min<int64_t>(kRoomWakeBytes, lap / 4);
        if (released < worthwhile) return;
    }
    sb.consumedAtWake.store(data, std::memory_order_relaxed);
    sb.progress.Notify();
}
