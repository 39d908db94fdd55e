// What an FLV file's `onMetaData` script tag says about the stream, read from the tag body's AMF0
// values. Outside input: every read is bounded by the body, nesting by FLV_METADATA_MAX_DEPTH,
// and every element count by the bytes left, so any body is safe to hand in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The largest script body looked at for the stream's metadata (a key-frame index of hours of video
// takes a few hundred kilobytes).
constexpr uint32_t FLV_MAX_SCRIPT_BODY = 1024 * 1024;
// The deepest nesting of objects and arrays followed; deeper values end the reading.
constexpr int FLV_METADATA_MAX_DEPTH = 16;

struct FlvMetadata {
    // Each only when the tag gives it as a finite number ≥ 0. Seconds, pixels, frames per second,
    // kbit/s and bytes.
    std::optional<double> duration;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> framerate;
    std::optional<double> videodatarate;
    std::optional<double> audiodatarate;
    std::optional<double> filesize;
    // The key-frame index (seconds; stream offsets of the key frames' tags), filled only when it
    // can be trusted: equal lengths, more than one entry, every position after the metadata tag
    // and increasing, the times finite, ≥ 0 and non-decreasing. Otherwise both are empty.
    std::vector<double> keyframeTimes;
    std::vector<uint64_t> keyframePositions;

    // videodatarate + audiodatarate in kbit/s when either is given, else nullopt.
    std::optional<double> TotalDataRate() const;
};

// Reads a script tag's body (`size` bytes; the AMF0 name "onMetaData" then an object or ECMA
// array). `tagEndPosition` is the stream offset just after the tag's body: key-frame positions
// must lie beyond it. Nullopt for any other script tag. A malformed value ends the reading; the
// fields read before it stay (each one was whole and checked).
std::optional<FlvMetadata> ReadOnMetaData(const uint8_t* body, size_t size,
                                          uint64_t tagEndPosition);
