// The stream ring's size from what the stream says of its bitrate. The ring is sized before any
// byte of the stream is handed to the reader (the metadata tag opens the file), so nothing points
// into the ring when it is replaced.
#pragma once

#include <cstddef>
#include <cstdint>

// Seconds of stream a ring sized from the bitrate holds, and the largest such ring.
constexpr uint32_t STREAM_RING_SECONDS = 8;
constexpr uint32_t STREAM_RING_MAX_SIZE = 64 * 1024 * 1024;

// The ring for a stream of `kbitPerSecond`: STREAM_RING_SECONDS of it, at most
// STREAM_RING_MAX_SIZE, never less than `tuningSize`.
uint32_t RingSizeForDataRate(double kbitPerSecond, uint32_t tuningSize);

// What the stream's first bytes tell about its ring.
struct StreamHeadVerdict {
    bool decided = false;  // false: more bytes are needed
    uint32_t ringSize = 0;
};
// Looks at the first `size` bytes of a stream. Decided once they hold the FLV header and the
// first tag's head and that tag is no script data, or they hold the whole first script body (its
// onMetaData rates give the size), or they never will (no FLV, a script body over
// FLV_MAX_SCRIPT_BODY). Without a rate the size is `tuningSize`.
StreamHeadVerdict RingSizeFromStreamHead(const uint8_t* head, size_t size, uint32_t tuningSize);
// The most bytes RingSizeFromStreamHead may need before it decides.
constexpr size_t STREAM_HEAD_MAX_BYTES = 9 + 15 + 1024 * 1024;
