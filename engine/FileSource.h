// The byte source for local files. The path is opened without blocking and only a regular file is
// accepted: a FIFO would block the opening and a device or folder never ends like a video.
//
// Blocks are read with pread into a window of memory the source keeps, never mapped: a delivered
// block stays valid until the player has released it (the session's consumedPos moved to a later
// block) or the source is closed, and a file that shrinks while it plays ends at its new end (a
// short block) instead of faulting. The window grows when the player holds more than it has room
// for; blocks in an outgrown window stay valid until Close.
//
// Open leaves the session's stream state as a finished download leaves it (length = file size,
// parser position 0, download finished, stop flag clear). Positions are 64-bit: files of 4 GiB and
// more play to their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "base/crtdbg.h"
#include "platform/posix/UniqueFd.h"
#include "stream/PipelineInterfaces.h"

class StreamSession;

class CFileSource final : public IMediaSource, public TrackedObject {
  public:
    // `session` outlives the source.
    explicit CFileSource(StreamSession& session);
    ~CFileSource();

    // 0 on success; 1 when the path names no regular file or cannot be opened; ERR_NOT_FLV when
    // the file is too short to hold an FLV file header. Closes a file opened before.
    int Open(const char* path) override;
    // Releases the file and the window; blocks taken from it become invalid.
    void Close() override;
    // Delivers the next `size` bytes (fewer at the end of the file, or when it has shrunk), read
    // into the window; `buffer` is not used. Returns 0.
    int Read(int part, uint8_t* buffer, uint32_t size, void* context) override;
    // Advances the read position by n bytes, at most to the end of the file.
    void Skip(uint32_t n) override;
    // Reads on from `position` (at most the end of the file); the parser's position follows. The
    // caller holds no block any more: the window is reused from its start.
    int SeekTo(uint64_t position) override;
    uint32_t PeekAt(uint64_t position, uint8_t* out, uint32_t n) override;

  private:
    struct FreeBlock {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    using Memory = std::unique_ptr<uint8_t, FreeBlock>;
    struct Block {
        uint8_t* data;
        uint32_t size;
    };

    // Where the next block of n bytes goes, or null when no memory is left.
    uint8_t* Place(uint32_t n);
    void ReleaseConsumed();
    bool Grow(uint32_t n);

    StreamSession& session_;
    UniqueFd file_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    Memory window_;
    std::size_t capacity_ = 0;
    std::deque<Block> inUse_;      // blocks of window_ the player may still hold, in stream order
    std::vector<Memory> retired_;  // outgrown windows whose blocks may still be held
};
