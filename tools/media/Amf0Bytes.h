// Builds AMF0 values (the encoding of FLV script tags) in memory for tests and the fuzzer's seeds.
// Header-only, like FlvBytes. Each call appends one marker or value; containers are written as
// their parts (Object ... End), so a test can also write them wrong on purpose.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

class Amf0Bytes {
  public:
    Amf0Bytes& Number(double value) {
        bytes_.push_back(0);
        Put64(std::bit_cast<uint64_t>(value));
        return *this;
    }
    Amf0Bytes& Boolean(bool value) {
        bytes_.push_back(1);
        bytes_.push_back(value ? 1 : 0);
        return *this;
    }
    Amf0Bytes& String(const std::string& text) {
        bytes_.push_back(2);
        return Name(text);
    }
    Amf0Bytes& LongString(const std::string& text) {
        bytes_.push_back(12);
        Put32(uint32_t(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    Amf0Bytes& Null() { return Marker(5); }
    Amf0Bytes& Undefined() { return Marker(6); }
    Amf0Bytes& Date(double milliseconds) {
        bytes_.push_back(11);
        Put64(std::bit_cast<uint64_t>(milliseconds));
        bytes_.push_back(0);
        bytes_.push_back(0);
        return *this;
    }
    // Containers: properties are Name then a value, closed by End.
    Amf0Bytes& Object() { return Marker(3); }
    Amf0Bytes& EcmaArray(uint32_t count) {
        bytes_.push_back(8);
        Put32(count);
        return *this;
    }
    Amf0Bytes& StrictArray(uint32_t count) {
        bytes_.push_back(10);
        Put32(count);
        return *this;
    }
    Amf0Bytes& NumberArray(const std::vector<double>& values) {
        StrictArray(uint32_t(values.size()));
        for (double v : values) Number(v);
        return *this;
    }
    // A property name (no marker).
    Amf0Bytes& Name(const std::string& text) {
        bytes_.push_back(uint8_t(text.size() >> 8));
        bytes_.push_back(uint8_t(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    Amf0Bytes& End() {
        bytes_.insert(bytes_.end(), {0, 0, 9});
        return *this;
    }
    Amf0Bytes& Marker(uint8_t marker) {
        bytes_.push_back(marker);
        return *this;
    }
    Amf0Bytes& Raw(const std::vector<uint8_t>& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    void Put32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(uint8_t(v >> shift));
    }
    void Put64(uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes_.push_back(uint8_t(v >> shift));
    }

    std::vector<uint8_t> bytes_;
};
