// Builds FLV byte streams in memory for tests, the fuzzer's seeds and the benchmark. Header-only so
// that tools can use it without the test support library.
#pragma once

#include <cstdint>
#include <vector>

class FlvBytes {
  public:
    // The 9-byte file header; `signature` lets a test spoil the letters.
    explicit FlvBytes(uint8_t version = 1, const char* signature = "FLV") {
        bytes_ = {uint8_t(signature[0]),
                  uint8_t(signature[1]),
                  uint8_t(signature[2]),
                  version,
                  0x05,
                  0,
                  0,
                  0,
                  9};
    }

    // One tag: previous-tag-size word, 11-byte header, body. `dataSize` overrides the header's size
    // field (for crafted heads); by default it is the body's length.
    FlvBytes& Tag(uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body,
                  int64_t dataSize = -1) {
        Put32(previousTagSize_);
        const uint32_t size = dataSize < 0 ? uint32_t(body.size()) : uint32_t(dataSize);
        bytes_.push_back(type);
        Put24(size);
        Put24(timestamp & 0xFFFFFF);
        bytes_.push_back(uint8_t(timestamp >> 24));
        Put24(0);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        previousTagSize_ = 11 + uint32_t(body.size());
        return *this;
    }

    // A body of `size` bytes whose first byte is `flags`, the rest a pattern.
    static std::vector<uint8_t> Body(uint8_t flags, uint32_t size) {
        std::vector<uint8_t> body(size);
        if (size) body[0] = flags;
        for (uint32_t i = 1; i < size; ++i) body[i] = uint8_t(i * 7 + flags);
        return body;
    }

    FlvBytes& Audio(uint32_t timestamp, uint32_t size, uint8_t flags = 0x2E) {
        return Tag(8, timestamp, Body(flags, size));
    }
    FlvBytes& Video(uint32_t timestamp, uint32_t size, uint8_t flags = 0x12) {
        return Tag(9, timestamp, Body(flags, size));
    }

    // Raw bytes, e.g. padding that keeps the tags before it out of the final kilobyte.
    FlvBytes& Raw(const std::vector<uint8_t>& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    FlvBytes& Pad(uint32_t n) { return Raw(std::vector<uint8_t>(n, 0)); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

  private:
    void Put24(uint32_t v) {
        bytes_.push_back(uint8_t(v >> 16));
        bytes_.push_back(uint8_t(v >> 8));
        bytes_.push_back(uint8_t(v));
    }
    void Put32(uint32_t v) {
        bytes_.push_back(uint8_t(v >> 24));
        Put24(v & 0xFFFFFF);
    }

    std::vector<uint8_t> bytes_;
    uint32_t previousTagSize_ = 0;
};
