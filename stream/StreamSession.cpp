/*
 * Keeps the session's ring: allocates it, replaces it before the first byte is published, and
 * tells how far the player has consumed and whether the writer must wait. It also wakes the writer
 * once enough room has been released. Ring positions are stream offsets taken modulo a lap of
 * ringSize - 1 bytes. consumedPos is a pointer into the ring, which StreamConsumedOffset turns
 * back into a stream offset by measuring it against readOffset. Metadata has its own mutex, apart
 * from the atomics of the buffer.
 */
#include "stream/StreamSession.h"

#include <algorithm>
#include <utility>

namespace {
// A release of this many bytes, or of a quarter lap if that is smaller, is worth waking the
// writer.
constexpr int64_t kRoomWakeBytes = 256 * 1024;
}

uint64_t StreamConsumedOffset(const StreamBuffer& sb, const uint8_t* ring, uint64_t lap) {
    const uint8_t* consumed = sb.consumedPos.load(std::memory_order_acquire);
    const uint64_t r = sb.readOffset.load(std::memory_order_acquire);
    // A null pointer, or one outside the ring and its spill area, counts as stream offset 0.
    if (!consumed || consumed < ring || consumed > ring + lap + STREAM_SPILL_SIZE) return 0;
    const uint64_t consumedInLap = static_cast<uint64_t>(consumed - ring) % lap;
    // Distance from the player back to the reader within one lap. Example: lap 1000, consumed at
    // ring + 300, r = 2450: r % lap is 450, behind is (450 + 1000 - 300) % 1000 = 150, so the
    // offset is 2300. A pointer in the spill area wraps through the modulo above.
    const uint64_t behind = (r % lap + lap - consumedInLap) % lap;
    // A distance larger than r would mean an offset below zero, so it gives 0 instead of wrapping
    // the unsigned value.
    return behind > r ? 0 : r - behind;
}

uint64_t StreamWriteLimit(const StreamBuffer& sb, const uint8_t* ring, uint64_t lap) {
    // Example: consumed offset 2300, lap 1000: the writer may reach 3299, staying less than one
    // lap ahead of the bytes the player still needs.
    return StreamConsumedOffset(sb, ring, lap) + lap - 1;
}

bool StreamRingFull(const StreamBuffer& sb) {
    const uint8_t* const ring = sb.bufferMemory.load();
    const uint32_t size = sb.ringSize.load();
    // No ring, a ring too small to have a lap, or a finished download never counts as full.
    if (!ring || size < 2 || sb.downloadState.load() == DOWNLOAD_FINISHED) return false;
    const uint64_t lap = size - 1;
    return sb.bytesDownloaded.load() >= StreamWriteLimit(sb, ring, lap);
}

StreamSession::StreamSession(const Tuning& tuning_) : tuning(tuning_) {}

bool StreamSession::AllocateRing() {
    // A second call keeps the ring it has.
    if (memory_) return true;
    const int32_t size = tuning.values.PLAYER_BUFFER_SIZE;
    if (size <= 0) return false;
    // calloc zeroes the ring and its spill area; the size_t cast keeps the addition of
    // STREAM_SPILL_SIZE out of int arithmetic.
    memory_.reset(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size) + STREAM_SPILL_SIZE, 1)));
    if (!memory_) return false;
    // ringSize is stored before bufferMemory with the default sequentially consistent order, so a
    // thread that sees the pointer also sees its size.
    buffer.ringSize.store(static_cast<uint32_t>(size));
    buffer.bufferMemory.store(memory_.get());
    return true;
}

bool StreamSession::GrowRing(uint32_t size) {
    // Refuses without a ring, without growth, or once any byte has been downloaded, since
    // something might then point into the old ring.
    if (!memory_ || size <= buffer.ringSize.load() || buffer.bytesDownloaded.load() != 0)
        return false;
    std::unique_ptr<uint8_t, FreeMemory> larger(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size) + STREAM_SPILL_SIZE, 1)));
    if (!larger) return false;
    // Both stores come before memory_ takes the new block; only the move below frees the old ring.
    buffer.bufferMemory.store(larger.get());
    buffer.ringSize.store(size);
    memory_ = std::move(larger);
    return true;
}

void StreamSession::SetStreamCompleteState(uint64_t length) {
    buffer.streamLength.store(length);
    buffer.parserPosition.store(0);
    // All `length` bytes count as downloaded at once.
    buffer.bytesDownloaded.store(length);
    buffer.consumedPos.store(nullptr);
    buffer.consumedAtWake.store(nullptr);
    buffer.stopRequested.store(0);
    buffer.downloadTruncated.store(0);
    buffer.liveStream.store(0);
    // downloadState is stored last, so a thread that sees DOWNLOAD_FINISHED also sees the length
    // and the cleared fields.
    buffer.downloadState.store(DOWNLOAD_FINISHED);
}

void StreamSession::SetConsumedPos(const uint8_t* data) {
    StreamBuffer& sb = buffer;
    // Release pairs with the acquire load in StreamConsumedOffset, so the writer sees the player's
    // progress before reusing that room.
    sb.consumedPos.store(data, std::memory_order_release);
    const uint8_t* const last = sb.consumedAtWake.load(std::memory_order_relaxed);
    const uint32_t ringSize = sb.ringSize.load(std::memory_order_relaxed);
    if (last && ringSize > 1) {
        const int64_t lap = ringSize - 1;
        // Bytes released since the last wake, modulo a lap, kept non-negative when the pointer
        // wrapped. Example: lap 1000, last at ring + 900, data at ring + 100: ((-800 % 1000) +
        // 1000) % 1000 = 200.
        const int64_t released = ((data - last) % lap + lap) % lap;
        // Example: the default 5120000-byte ring has a lap of 5119999 and a quarter of 1279999, so
        // the threshold is 262144.
        const int64_t worthwhile = std::min<int64_t>(kRoomWakeBytes, lap / 4);
        if (released < worthwhile) return;
    }
    // Reached on the first call (no earlier wake) and after every worthwhile release.
    sb.consumedAtWake.store(data, std::memory_order_relaxed);
    sb.progress.Notify();
}

void StreamSession::SetMetadata(const FlvMetadata& metadata) {
    std::lock_guard<std::mutex> hold(metadataLock_);
    metadata_ = metadata;
}

std::optional<FlvMetadata> StreamSession::Metadata() const {
    std::lock_guard<std::mutex> hold(metadataLock_);
    return metadata_;
}
