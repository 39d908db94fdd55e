/*
 * Serves a memory block the source does not own, by position. Read hands the sink a pointer at the
 * position and advances it, Skip only advances, and Close forgets the block.
 */
#include "engine/MemorySource.h"

#include "stream/StreamSession.h"

void CMemorySource::SetData(const uint8_t* data, std::size_t size) {
    data_ = data;
    // A null block counts as empty, so Read and Skip never move past it.
    size_ = data ? size : 0;
    position_ = 0;
}

int CMemorySource::Open(const char* /*url*/) {
    position_ = 0;
    session_.SetStreamCompleteState(size_);
    return 0;
}

void CMemorySource::Close() { SetData(nullptr, 0); }

int CMemorySource::Read(int part, uint8_t* /*buffer*/, uint32_t size, void* context) {
    const std::size_t left = size_ - position_;
    // Clamped to what is left, so at the end `got` is 0 and the sink, if set, is still called.
    const uint32_t got = left < size ? static_cast<uint32_t>(left) : size;
    const uint8_t* block = data_ ? data_ + position_ : nullptr;
    position_ += got;
    if (sink) sink->ReceiveData(part, block, got, size, context);
    return 0;
}

void CMemorySource::Skip(uint32_t n) {
    const std::size_t left = size_ - position_;
    position_ += left < n ? left : n;
}
