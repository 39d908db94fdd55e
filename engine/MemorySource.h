// A byte source over a block of memory that the caller keeps alive: every delivered block points
// into it, so packets queued by the player stay valid as long as the block does. Used by tests, the
// fuzzer and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/crtdbg.h"
#include "stream/PipelineInterfaces.h"

class StreamSession;

class CMemorySource : public IMediaSource, public TrackedObject {
  public:
    // `session` outlives the source.
    explicit CMemorySource(StreamSession& session) : session_(session) {}
    // `data` is not owned.
    CMemorySource(StreamSession& session, const uint8_t* data, std::size_t size)
        : session_(session) {
        SetData(data, size);
    }
    // Virtual: tests derive sources that fail on purpose.
    virtual ~CMemorySource() = default;

    void SetData(const uint8_t* data, std::size_t size);

    // Rewinds and leaves the session's stream state as a finished download of the whole block
    // leaves it (`url` is ignored). Returns 0.
    int Open(const char* url) override;
    void Close() override;
    // Delivers a pointer into the block, never a copy: `buffer` is not used. At the end of the
    // block fewer bytes (possibly none) than asked are delivered. Returns 0.
    int Read(int part, uint8_t* buffer, uint32_t size, void* context) override;
    // Advances the read position by n bytes, at most to the end of the block.
    void Skip(uint32_t n) override;

    std::size_t Size() const { return size_; }
    std::size_t Position() const { return position_; }

  protected:
    StreamSession& session_;
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};
