// The decoder of a "Transfer-Encoding: chunked" body as it arrives: fed whatever a receive gave,
// however the chunk lines are split, it keeps only the data bytes. The body ends with the final
// zero-size chunk and its trailer; anything malformed or beyond the bounds below fails the body for
// good. Pure state, no allocation: safe against any server.
#pragma once

#include <cstddef>
#include <cstdint>

// A chunk-size line (hex size, extensions, CR LF) or a trailer line longer than this is malformed.
constexpr uint32_t CHUNK_LINE_MAX = 4096;
// A chunk larger than this (1 TiB, far beyond any stream) is malformed: its size is taken for
// noise.
constexpr uint64_t CHUNK_SIZE_MAX = uint64_t{1} << 40;
// The trailer after the final chunk, all lines together, may not be longer than this.
constexpr uint32_t CHUNK_TRAILER_MAX = 16384;

class ChunkedBody {
  public:
    enum class State { Size, Extension, Data, DataCr, DataLf, Trailer, Done, Failed };

    // Decodes `count` received bytes in place: the data bytes among them are moved to the front of
    // `data` (never beyond what was read, so a receive buffer is its own output). Returns how many
    // there are. Bytes after the end of the body, or after a failure, are dropped.
    size_t Decode(uint8_t* data, size_t count);

    // The final chunk and its trailer arrived: the body is complete.
    bool Done() const { return state_ == State::Done; }
    // A malformed line or a bound exceeded: the body cannot go on.
    bool Failed() const { return state_ == State::Failed; }

  private:
    // One byte of the framing around the data.
    void Frame(uint8_t byte);
    void Fail() { state_ = State::Failed; }

    State state_ = State::Size;
    uint64_t left_ = 0;          // data bytes left in the current chunk; the size while it is read
    uint32_t digits_ = 0;        // hex digits of the size line so far
    uint32_t lineBytes_ = 0;     // bytes of the current size or trailer line
    uint32_t trailerBytes_ = 0;  // bytes of the whole trailer
    bool sawCr_ = false;         // the line's CR came; only LF may follow
};
