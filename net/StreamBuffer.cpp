/*
 * Holds the one process-wide stream buffer. Allocation sizes it from the global tuning, release
 * frees it, and two setters publish download state and the reader's position to other threads.
 */
#include "net/StreamBuffer.h"

#include <cstdlib>

#include "net/TuningConfig.h"

StreamBuffer g_streamBuffer;

bool AllocateStreamBuffer() {
    // A second call keeps the memory it already has and does not re-read PLAYER_BUFFER_SIZE.
    if (g_streamBuffer.bufferMemory.load()) return true;
    if (g_tuning.PLAYER_BUFFER_SIZE <= 0) return false;
    const size_t bytes = static_cast<size_t>(g_tuning.PLAYER_BUFFER_SIZE) + STREAM_SPILL_SIZE;
    auto* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
    // ringSize counts only PLAYER_BUFFER_SIZE, since the STREAM_SPILL_SIZE bytes lie past the
    // ring. If allocation fails, ringSize is 0 and the pointer is null.
    g_streamBuffer.ringSize.store(memory ? static_cast<uint32_t>(g_tuning.PLAYER_BUFFER_SIZE) : 0);
    g_streamBuffer.bufferMemory.store(memory);
    return memory != nullptr;
}

void ReleaseStreamBuffer() {
    std::free(g_streamBuffer.bufferMemory.exchange(nullptr));
    g_streamBuffer.ringSize.store(0);
}

void SetStreamCompleteState(uint32_t length) {
    g_streamBuffer.streamLength.store(length);
    g_streamBuffer.parserPosition.store(0);
    g_streamBuffer.bytesDownloaded.store(length);
    g_streamBuffer.consumedPos.store(nullptr);
    g_streamBuffer.stopRequested.store(0);
    g_streamBuffer.downloadState.store(2);
}

void SetConsumedPos(const uint8_t* data) {
    g_streamBuffer.consumedPos.store(data, std::memory_order_release);
    g_streamBuffer.progress.Notify();
}
