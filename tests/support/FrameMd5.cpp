/*
 * Turns `ffmpeg -f framemd5` text into a FrameMd5 that tests query. ParseFrameMd5 fills the
 * per-stream time bases from "#tb" lines and makes one entry from every other non-empty line; it
 * keeps going past a bad line and remembers only the first one as the error. ReadFrameMd5 loads a
 * whole file and passes its text to the parser. FrameMd5Hex hashes bytes with libavutil's MD5 into
 * the same lowercase hex form as an entry's md5, so a decoded picture can be compared with a
 * reference line.
 */
#include "support/FrameMd5.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/TestMedia.h"

std::vector<FrameMd5Entry> FrameMd5::Stream(int stream) const {
    std::vector<FrameMd5Entry> out;
    for (const FrameMd5Entry& e : entries)
        if (e.stream == stream) out.push_back(e);
    return out;
}

int64_t FrameMd5::Milliseconds(int stream, int64_t time) const {
    const auto it = timeBases.find(stream);
    // A stream without a "#tb" line, or a zero denominator, gives 0 instead of dividing by zero.
    if (it == timeBases.end() || it->second.second == 0) return 0;
    // Example: time 3003 in time base 1/30000 gives 3003 * 1000 * 1 / 30000 = 100.1, rounded to
    // 100 ms.
    return std::llround(double(time) * 1000.0 * it->second.first / it->second.second);
}

FrameMd5 ParseFrameMd5(const std::string& text) {
    FrameMd5 result;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty()) continue;
        if (line[0] == '#') {
            int stream = 0, num = 0, den = 0;
            // Only "#tb" lines with all three numbers are kept; other '#' lines are skipped. A
            // later "#tb" for the same stream overwrites the earlier one.
            if (std::sscanf(line.c_str(), "#tb %d: %d/%d", &stream, &num, &den) == 3)
                result.timeBases[stream] = {num, den};
            continue;
        }
        // Side data may follow the hash (", S=1, size, md5"); it is not kept.
        FrameMd5Entry e;
        char hash[33] = {};
        long long dts = 0, pts = 0, duration = 0, size = 0;
        // A blank in the format matches any run of whitespace, including none, around each comma.
        // The hash set stops at the first character that is not lowercase hex, so a short or
        // uppercase hash fails the length check below.
        if (std::sscanf(line.c_str(), " %d , %lld , %lld , %lld , %lld , %32[0-9a-f]", &e.stream,
                        &dts, &pts, &duration, &size, hash) != 6 ||
            std::string(hash).size() != 32) {
            // Only the first bad line is kept, and parsing still goes on, so entries after it are
            // still read.
            if (result.error.empty()) result.error = "line " + std::to_string(number) + ": " + line;
            continue;
        }
        e.dts = dts;
        e.pts = pts;
        e.duration = duration;
        e.size = size;
        e.md5 = hash;
        result.entries.push_back(std::move(e));
    }
    return result;
}

FrameMd5 ReadFrameMd5(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        FrameMd5 result;
        result.error = "cannot open " + path;
        return result;
    }
    return ParseFrameMd5(std::string{std::istreambuf_iterator<char>(in), {}});
}

std::string FrameMd5Hex(const void* data, size_t size) {
    uint8_t digest[16];
    av_md5_sum(digest, static_cast<const uint8_t*>(data), size);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        // The high nibble comes first, so byte 0x3a becomes "3a".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string MakeFrameMd5(const std::string& name, const std::string& input,
                         const std::string& args) {
    // The input path is put in single quotes so that blanks in it survive the shell.
    return MakeTestMedia(name, "-i '" + input + "' " + args);
}
