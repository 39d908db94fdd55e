// References made by `ffmpeg -f framemd5`: one line per decoded picture (or copied packet) with its
// times and the MD5 of its bytes. For raw video the bytes are the picture's planes one after the
// other, each row without padding, which is what FrameMd5Hex hashes for a comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FrameMd5Entry {
    int stream = 0;
    int64_t dts = 0, pts = 0, duration = 0;  // in the stream's time base
    int64_t size = 0;
    std::string md5;  // 32 lowercase hex digits
};

struct FrameMd5 {
    // stream -> time base {numerator, denominator}, from the "#tb" lines
    std::map<int, std::pair<int, int>> timeBases;
    std::vector<FrameMd5Entry> entries;
    std::string error;  // the first line that could not be read; empty when all could

    // The entries of one stream, in file order.
    std::vector<FrameMd5Entry> Stream(int stream) const;
    // A time of `stream` in milliseconds, rounded to the nearest.
    int64_t Milliseconds(int stream, int64_t time) const;
};

FrameMd5 ParseFrameMd5(const std::string& text);
FrameMd5 ReadFrameMd5(const std::string& path);

// The MD5 of `size` bytes as 32 lowercase hex digits.
std::string FrameMd5Hex(const void* data, size_t size);

// Under the test-media folder: `name` (ending in .framemd5) made by
// `ffmpeg -i <input> <args> -f framemd5`, e.g. args "-map 0:v" for the decoded pictures or
// "-map 0:v -c copy" for the coded packets. Empty when ffmpeg failed.
std::string MakeFrameMd5(const std::string& name, const std::string& input,
                         const std::string& args);
