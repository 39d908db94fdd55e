// Range requests on a file of known size (RFC 9110 sections 14.1 to 14.6).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ByteRange {
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive, always < the file size
    uint64_t Length() const { return last - first + 1; }
};

struct RangePlan {
    enum Kind {
        kWhole,          // 200 with the whole file: no Range, one to be ignored, or an empty file
        kPartial,        // 206 with `ranges`: one part, or a multipart/byteranges body
        kUnsatisfiable,  // 416 with "Content-Range: bytes */size"
    };
    Kind kind = kWhole;
    std::vector<ByteRange> ranges;  // ascending, neither overlapping nor touching
};

// More ranges than this in one request are ignored as a whole (answered with the whole
// file): many small ranges cost far more to serve than they save.
constexpr size_t kMaxRangeParts = 16;

// Plans the answer to `header`, the value of the request's one Range field, on a file of `size`
// bytes. A unit other than "bytes" and a set that is not valid byte-range syntax are ignored.
// Ends beyond the file are clamped, unsatisfiable ranges dropped, and the rest merged where they
// overlap or touch, so a request never gets more bytes back than the file holds.
RangePlan PlanRanges(const std::string& header, uint64_t size);

// "bytes 0-99/1000"; with no range, the unsatisfied form "bytes */1000".
std::string ContentRangeValue(const ByteRange* range, uint64_t size);

// The body of a multipart/byteranges answer as pieces: literal text between the file's ranges.
struct MultipartLayout {
    std::string boundary;
    std::vector<std::string> texts;  // texts[i] stands before ranges[i]; the last one closes
    uint64_t length = 0;             // of the whole body
};
MultipartLayout LayOutMultipart(const std::vector<ByteRange>& ranges, uint64_t size,
                                const std::string& contentType, const std::string& boundary);
