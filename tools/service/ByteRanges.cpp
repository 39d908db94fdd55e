/*
 * Turns a Range header value into a plan for a file of known size, and formats the Content-Range
 * and multipart text that go with it. PlanRanges parses comma-separated elements into RangeParts
 * with sentinel bounds, then resolves them against the size: it clamps ends, drops parts that
 * start past the end, sorts by start and merges. LayOutMultipart uses ContentRangeValue to
 * precompute the texts between ranges and the exact body length, so the length is known before any
 * file bytes are sent.
 */
#include "tools/service/ByteRanges.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Marks an absent bound. A first bound that saturates to this value is then read as a zero suffix
// and dropped, the same outcome as a start beyond the file.
constexpr uint64_t kNoValue = std::numeric_limits<uint64_t>::max();

struct RangePart {
    uint64_t first = kNoValue;  // kNoValue: a suffix range
    uint64_t last = kNoValue;   // kNoValue: to the end
    // Length of a suffix range such as "-500"; used only when first is kNoValue.
    uint64_t suffix = 0;
};

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char* p = "!#$%&'*+-.^_`|~"; *p != '\0'; ++p) {
        if (c == *p) return true;
    }
    return false;
}

bool IsBytesUnit(const std::string& unit) {
    if (unit.empty() || !std::all_of(unit.begin(), unit.end(), IsTokenChar)) return false;
    static const char kBytes[] = "bytes";
    if (unit.size() != sizeof(kBytes) - 1) return false;
    for (size_t i = 0; i < unit.size(); ++i) {
        // Lowers ASCII letters by OR-ing 0x20. Only token characters reach here, and none but 'A'
        // to 'Z' map onto a lowercase letter, so "BYTES" matches and no non-letter does.
        if ((unit[i] | 0x20) != kBytes[i]) return false;
    }
    return true;
}

std::string TrimSpace(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// A run of digits; values beyond 64 bits saturate, which keeps their meaning here (beyond any
// file). False for an empty run or any other character.
bool ParseNumber(const std::string& text, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Checks before multiplying that result * 10 + digit fits in 64 bits; once saturated,
        // result stays at kNoValue for every later digit.
        if (result > (kNoValue - digit) / 10) {
            result = kNoValue;
        } else {
            result = result * 10 + digit;
        }
    }
    *value = result;
    return true;
}

bool ParseRangePart(const std::string& text, RangePart* part) {
    size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    std::string before = text.substr(0, dash);
    std::string after = text.substr(dash + 1);
    // An empty start makes a suffix range; "-" alone fails because the suffix needs digits.
    if (before.empty()) return ParseNumber(after, &part->suffix);
    if (!ParseNumber(before, &part->first)) return false;
    if (after.empty()) return true;
    if (!ParseNumber(after, &part->last)) return false;
    // A reversed pair such as "9-5" voids the whole header, since PlanRanges serves the file whole
    // on any failed element.
    return part->last >= part->first;
}

}  // namespace

RangePlan PlanRanges(const std::string& header, uint64_t size) {
    RangePlan whole;
    size_t equals = header.find('=');
    if (equals == std::string::npos || !IsBytesUnit(header.substr(0, equals))) return whole;

    std::vector<RangePart> parts;
    size_t start = equals + 1;
    // The <= visits an empty element after a trailing comma; empty elements, as in
    // "bytes=0-1,,5-6", are skipped.
    while (start <= header.size()) {
        size_t comma = header.find(',', start);
        size_t end = comma == std::string::npos ? header.size() : comma;
        std::string element = TrimSpace(header.substr(start, end - start));
        if (!element.empty()) {
            RangePart part;
            // A 17th non-empty element, or any element that fails to parse, drops the whole
            // header.
            if (parts.size() == kMaxRangeParts || !ParseRangePart(element, &part)) return whole;
            parts.push_back(part);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // An empty file has nothing to cut; it is served whole.
    if (parts.empty() || size == 0) return whole;

    RangePlan plan;
    for (const RangePart& part : parts) {
        ByteRange range;
        if (part.first == kNoValue) {
            // A zero suffix asks for no bytes and is dropped.
            if (part.suffix == 0) continue;
            // A suffix longer than the file takes all of it: with size 1000, "-2000" gives 0-999
            // and "-100" gives 900-999.
            range.first = size - std::min(part.suffix, size);
        } else {
            if (part.first >= size) continue;
            range.first = part.first;
        }
        // With size 1000, "500-" and "500-5000" both end at 999.
        range.last = part.last == kNoValue || part.last >= size ? size - 1 : part.last;
        plan.ranges.push_back(range);
    }
    if (plan.ranges.empty()) {
        plan.kind = RangePlan::kUnsatisfiable;
        return plan;
    }
    // Sorting by start lets one pass merge: for size 1000, "500-", "-100" and "0-0" sort to 0-0,
    // 500-999, 900-999 and merge to 0-0, 500-999.
    std::sort(plan.ranges.begin(), plan.ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> merged;
    for (const ByteRange& range : plan.ranges) {
        // Touching ranges merge too: 0-9 and 10-19 give 0-19. last + 1 cannot overflow because
        // last is below size.
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    plan.ranges = std::move(merged);
    plan.kind = RangePlan::kPartial;
    return plan;
}

std::string ContentRangeValue(const ByteRange* range, uint64_t size) {
    char text[96];
    if (range == nullptr) {
        std::snprintf(text, sizeof(text), "bytes */%llu", static_cast<unsigned long long>(size));
    } else {
        std::snprintf(text, sizeof(text), "bytes %llu-%llu/%llu",
                      static_cast<unsigned long long>(range->first),
                      static_cast<unsigned long long>(range->last),
                      static_cast<unsigned long long>(size));
    }
    return text;
}

MultipartLayout LayOutMultipart(const std::vector<ByteRange>& ranges, uint64_t size,
                                const std::string& contentType, const std::string& boundary) {
    MultipartLayout layout;
    layout.boundary = boundary;
    for (size_t i = 0; i < ranges.size(); ++i) {
        // The line break before each delimiter belongs to the delimiter, not to the part.
        std::string text = i == 0 ? std::string() : std::string("\r\n");
        text += "--" + boundary + "\r\nContent-Type: " + contentType +
                "\r\nContent-Range: " + ContentRangeValue(&ranges[i], size) + "\r\n\r\n";
        // Each part's text plus its range's bytes, so length equals the body byte for byte.
        layout.length += text.size() + ranges[i].Length();
        layout.texts.push_back(std::move(text));
    }
    // The closing delimiter is the last text, so texts has one entry more than ranges.
    std::string closing = "\r\n--" + boundary + "--\r\n";
    layout.length += closing.size();
    layout.texts.push_back(std::move(closing));
    return layout;
}
