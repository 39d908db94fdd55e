#include "stream/FlvMetadata.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

enum Amf0Type : uint8_t {
    AMF0_NUMBER = 0,
    AMF0_BOOLEAN = 1,
    AMF0_STRING = 2,
    AMF0_OBJECT = 3,
    AMF0_NULL = 5,
    AMF0_UNDEFINED = 6,
    AMF0_REFERENCE = 7,
    AMF0_ECMA_ARRAY = 8,
    AMF0_OBJECT_END = 9,
    AMF0_STRICT_ARRAY = 10,
    AMF0_DATE = 11,
    AMF0_LONG_STRING = 12,
};

// A cursor over AMF0 values that never moves past its end; any read that would fails instead.
class Amf0Reader {
  public:
    Amf0Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    size_t Left() const { return size_t(end_ - p_); }

    bool ReadByte(uint8_t* value) {
        if (Left() < 1) return false;
        *value = *p_++;
        return true;
    }
    bool ReadU16(uint32_t* value) {
        if (Left() < 2) return false;
        *value = (uint32_t(p_[0]) << 8) | p_[1];
        p_ += 2;
        return true;
    }
    bool ReadU32(uint32_t* value) {
        if (Left() < 4) return false;
        *value = (uint32_t(p_[0]) << 24) | (uint32_t(p_[1]) << 16) | (uint32_t(p_[2]) << 8) | p_[3];
        p_ += 4;
        return true;
    }
    bool ReadDouble(double* value) {
        if (Left() < 8) return false;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | p_[i];
        p_ += 8;
        *value = std::bit_cast<double>(bits);
        return true;
    }
    bool ReadBytes(size_t n, std::string_view* value) {
        if (Left() < n) return false;
        *value = std::string_view(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return true;
    }
    // A string without its type marker: 16-bit length (property names, AMF0_STRING).
    bool ReadShortString(std::string_view* value) {
        uint32_t n = 0;
        return ReadU16(&n) && ReadBytes(n, value);
    }
    // The end of a property list: an empty name followed by the object-end marker.
    bool AtObjectEnd() const { return Left() >= 3 && p_[0] == 0 && p_[1] == 0 && p_[2] == 9; }
    void SkipObjectEnd() { p_ += 3; }

    // Skips one value (its marker first); containers no deeper than `depth` levels further.
    bool SkipValue(int depth) {
        uint8_t type = 0;
        return ReadByte(&type) && SkipValueOfType(type, depth);
    }

    bool SkipValueOfType(uint8_t type, int depth) {
        std::string_view text;
        uint32_t n = 0;
        double number = 0;
        switch (type) {
            case AMF0_NUMBER:
                return ReadDouble(&number);
            case AMF0_BOOLEAN:
                return ReadBytes(1, &text);
            case AMF0_STRING:
                return ReadShortString(&text);
            case AMF0_LONG_STRING:
                return ReadU32(&n) && ReadBytes(n, &text);
            case AMF0_NULL:
            case AMF0_UNDEFINED:
                return true;
            case AMF0_REFERENCE:
                return ReadBytes(2, &text);
            case AMF0_DATE:
                // Milliseconds since 1970 and a time-zone word nobody fills in.
                return ReadDouble(&number) && ReadBytes(2, &text);
            case AMF0_OBJECT:
                return depth > 0 && SkipProperties(depth - 1);
            case AMF0_ECMA_ARRAY:
                // The count is advisory (writers get it wrong); the end marker ends the list.
                return depth > 0 && ReadU32(&n) && SkipProperties(depth - 1);
            case AMF0_STRICT_ARRAY:
                if (depth <= 0 || !ReadU32(&n)) return false;
                // Every element takes at least its marker: a larger count cannot be true.
                if (n > Left()) return false;
                for (uint32_t i = 0; i < n; ++i)
                    if (!SkipValue(depth - 1)) return false;
                return true;
            default:
                return false;  // object end out of place, or a type FLV files do not carry
        }
    }

    bool SkipProperties(int depth) {
        for (;;) {
            if (AtObjectEnd()) {
                SkipObjectEnd();
                return true;
            }
            std::string_view name;
            if (!ReadShortString(&name) || !SkipValue(depth)) return false;
        }
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Stores a finite value ≥ 0 in `field`; anything else leaves it empty.
void StoreIfSound(double value, std::optional<double>* field) {
    if (std::isfinite(value) && value >= 0) *field = value;
}

// A strict array holding numbers only (the marker already read); false for anything else.
bool ReadNumberArray(Amf0Reader& in, std::vector<double>* values) {
    uint32_t n = 0;
    if (!in.ReadU32(&n) || n > in.Left() / 9) return false;
    values->clear();
    values->reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t type = 0;
        double value = 0;
        if (!in.ReadByte(&type) || type != AMF0_NUMBER || !in.ReadDouble(&value)) return false;
        values->push_back(value);
    }
    return true;
}

// The `keyframes` value: an object whose `times` and `filepositions` are arrays of numbers.
// Fills the index only when it is trustworthy; false when the value itself is malformed.
bool ReadKeyframes(Amf0Reader& in, uint8_t type, int depth, uint64_t tagEndPosition,
                   FlvMetadata* out) {
    if (type != AMF0_OBJECT && type != AMF0_ECMA_ARRAY) return in.SkipValueOfType(type, depth);
    uint32_t count = 0;
    if (depth <= 0 || (type == AMF0_ECMA_ARRAY && !in.ReadU32(&count))) return false;
    std::vector<double> times, positions;
    bool haveTimes = false, havePositions = false;
    while (!in.AtObjectEnd()) {
        std::string_view name;
        uint8_t valueType = 0;
        if (!in.ReadShortString(&name) || !in.ReadByte(&valueType)) return false;
        std::vector<double>* target = name == "times"           ? &times
                                      : name == "filepositions" ? &positions
                                                                : nullptr;
        if (target && valueType == AMF0_STRICT_ARRAY) {
            // An array with anything but numbers makes the index unusable, not the tag.
            Amf0Reader probe = in;
            if (ReadNumberArray(in, target)) {
                (target == &times ? haveTimes : havePositions) = true;
                continue;
            }
            in = probe;
            target->clear();
        }
        if (!in.SkipValueOfType(valueType, depth - 1)) return false;
    }
    in.SkipObjectEnd();
    if (!haveTimes || !havePositions || times.size() != positions.size() || times.size() < 2)
        return true;
    constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53
    std::vector<uint64_t> offsets;
    offsets.reserve(positions.size());
    for (size_t i = 0; i < times.size(); ++i) {
        const double t = times[i], pos = positions[i];
        if (!std::isfinite(t) || t < 0 || (i > 0 && t < times[i - 1])) return true;
        if (!std::isfinite(pos) || pos != std::floor(pos) || pos >= kLargestExactInteger ||
            pos <= double(tagEndPosition) || (i > 0 && uint64_t(pos) <= offsets.back()))
            return true;
        offsets.push_back(uint64_t(pos));
    }
    out->keyframeTimes = std::move(times);
    out->keyframePositions = std::move(offsets);
    return true;
}

// One property of the metadata object; false when its value is malformed.
bool ReadProperty(Amf0Reader& in, std::string_view name, int depth, uint64_t tagEndPosition,
                  FlvMetadata* out) {
    uint8_t type = 0;
    if (!in.ReadByte(&type)) return false;
    if (name == "keyframes") return ReadKeyframes(in, type, depth, tagEndPosition, out);
    if (type != AMF0_NUMBER) return in.SkipValueOfType(type, depth);
    double value = 0;
    if (!in.ReadDouble(&value)) return false;
    static constexpr struct {
        std::string_view name;
        std::optional<double> FlvMetadata::*field;
    } kNumbers[] = {
        {"duration", &FlvMetadata::duration},
        {"width", &FlvMetadata::width},
        {"height", &FlvMetadata::height},
        {"framerate", &FlvMetadata::framerate},
        {"videodatarate", &FlvMetadata::videodatarate},
        {"audiodatarate", &FlvMetadata::audiodatarate},
        {"filesize", &FlvMetadata::filesize},
    };
    for (const auto& number : kNumbers)
        if (name == number.name) StoreIfSound(value, &(out->*number.field));
    return true;
}

}  // namespace

std::optional<double> FlvMetadata::TotalDataRate() const {
    if (!videodatarate && !audiodatarate) return std::nullopt;
    return videodatarate.value_or(0) + audiodatarate.value_or(0);
}

std::optional<FlvMetadata> ReadOnMetaData(const uint8_t* body, size_t size,
                                          uint64_t tagEndPosition) {
    if (!body) return std::nullopt;
    Amf0Reader in(body, size);
    uint8_t type = 0;
    std::string_view name;
    if (!in.ReadByte(&type) || type != AMF0_STRING || !in.ReadShortString(&name) ||
        name != "onMetaData")
        return std::nullopt;
    uint32_t count = 0;
    if (!in.ReadByte(&type) || (type != AMF0_OBJECT && type != AMF0_ECMA_ARRAY) ||
        (type == AMF0_ECMA_ARRAY && !in.ReadU32(&count)))
        return std::nullopt;
    FlvMetadata metadata;
    // The top-level list is read until its end marker or the body's end (some writers leave the
    // marker out); the properties' own values nest at most FLV_METADATA_MAX_DEPTH - 1 further.
    while (in.Left() > 0 && !in.AtObjectEnd()) {
        std::string_view property;
        if (!in.ReadShortString(&property) ||
            !ReadProperty(in, property, FLV_METADATA_MAX_DEPTH - 1, tagEndPosition, &metadata))
            break;
    }
    return metadata;
}
