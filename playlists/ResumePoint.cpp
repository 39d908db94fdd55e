/*
 * Reads and writes the resume field at the start of a video record, picks the second to keep when
 * a video stops, formats clock readings, and rewrites a playlist's text with a new resume point.
 * ResumeFieldLength is the one parser of the field: RecordResumeSeconds, RecordWithoutResume,
 * RecordWithResume and ContentWithResume all go through it, so text it does not accept is treated
 * as part of the link.
 */
#include "playlists/ResumePoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "playlists/PlaylistStore.h"
#include "playlists/VideoRecord.h"
#include "settings/DataFile.h"

namespace {

// The length of the field at the start of `record` ("resumeat=" digits "|"), 0 when there is none.
std::size_t ResumeFieldLength(std::string_view record) {
    // Example: "resumeat=125|..." reads digits from 9 to 12, finds '|' at 12 and returns 13. No
    // digits, more than kMaxResumeDigits digits, or a missing '|' gives 0.
    if (record.substr(0, kResumeField.size()) != kResumeField) return 0;
    std::size_t at = kResumeField.size();
    const std::size_t digitsFrom = at;
    while (at < record.size() && at - digitsFrom < kMaxResumeDigits && record[at] >= '0' &&
           record[at] <= '9')
        ++at;
    if (at == digitsFrom || at >= record.size() || record[at] != '|') return 0;
    return at + 1;
}

}  // namespace

std::optional<uint32_t> RecordResumeSeconds(std::string_view record) {
    const std::size_t length = ResumeFieldLength(record);
    if (length == 0) return std::nullopt;
    uint32_t seconds = 0;
    // With at most seven digits the value is at most 9,999,999, so it cannot overflow. A stored 0
    // reads as no resume point, though RecordWithoutResume still strips the field.
    for (char c : record.substr(kResumeField.size(), length - 1 - kResumeField.size()))
        seconds = seconds * 10 + static_cast<uint32_t>(c - '0');
    if (seconds == 0) return std::nullopt;
    return seconds;
}

std::string_view RecordWithoutResume(std::string_view record) {
    return record.substr(ResumeFieldLength(record));
}

std::string RecordWithResume(std::string_view record, uint32_t seconds) {
    std::string result;
    // Any old field is stripped first, so a record never holds two. The cap keeps the value within
    // the seven digits ResumeFieldLength accepts.
    if (seconds > 0) {
        // Kept to the digits a reader takes.
        constexpr uint32_t kMaxSeconds = 9'999'999;
        result.append(kResumeField).append(std::to_string(std::min(seconds, kMaxSeconds)));
        result += '|';
    }
    result.append(RecordWithoutResume(record));
    return result;
}

uint32_t ResumePointAt(double position, double duration) {
    // The end margin applies only when the duration is known. Example: duration 600 with position
    // 596 is within 5 seconds of the end and gives 0; position 594.7 gives 594.
    if (!std::isfinite(position) || position < 1) return 0;
    if (duration > 0 && position >= duration - kResumeEndMarginSeconds) return 0;
    constexpr double kMaxSeconds = 9'999'999;
    return static_cast<uint32_t>(std::floor(std::min(position, kMaxSeconds)));
}

// Example: 3725 gives hours 1, minutes 2, seconds 5, read as "1:02:05"; 75 gives "1:15". The
// 40-byte buffer holds any 64-bit hour count.
std::string ClockText(double seconds) {
    const int64_t whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(std::floor(seconds)) : 0;
    const int64_t hours = whole / 3600;
    const int minutes = static_cast<int>(whole / 60 % 60);
    const int secs = static_cast<int>(whole % 60);
    char text[40];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(hours), minutes,
                      secs);
    else
        std::snprintf(text, sizeof text, "%d:%02d", minutes, secs);
    return text;
}

std::string ResumeOfferText(uint32_t seconds) { return "Resume at " + ClockText(seconds); }

// Every whole record is rebuilt, and each one whose id matches is changed, not just the first.
// Text after the last separator is kept unchanged. When no record matches, nothing is returned, so
// the caller writes nothing.
std::optional<std::string> ContentWithResume(std::string_view content, std::string_view videoId,
                                             uint32_t seconds) {
    if (videoId.empty()) return std::nullopt;
    std::string result;
    bool found = false;
    std::size_t start = 0;
    for (std::size_t end = content.find(kRecordSeparator); end != std::string_view::npos;
         end = content.find(kRecordSeparator, start)) {
        const std::string_view record = content.substr(start, end - start);
        start = end + kRecordSeparator.size();
        // The id is read as every reader reads it: from the link's first bytes.
        const std::string_view link = RecordWithoutResume(record);
        if (GetLinkField(CutToByteLimit(link, kPlaylistTextLimit), "videoid=") == videoId) {
            found = true;
            result += RecordWithResume(record, seconds);
        } else {
            result += record;
        }
        result += kRecordSeparator;
    }
    if (!found) return std::nullopt;
    result.append(content.substr(start));
    return result;
}
