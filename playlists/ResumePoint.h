// Where a video of a playlist was stopped: a field "resumeat=<seconds>|" at the very start of its
// record, before the link. Readers that know nothing of it still find every field of the link
// (they search the record's text for each key) and the thumbnail number after "##@@", so files with
// the field stay readable by them; records without it read as "from the start".
//
// Only the record's first bytes are taken for the field (digits, at most kMaxResumeDigits of them,
// then '|'): a link that merely holds the text somewhere never reads as a resume point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kResumeField = "resumeat=";
inline constexpr std::size_t kMaxResumeDigits = 7;

// The seconds the record holds (above 0), else nothing.
std::optional<uint32_t> RecordResumeSeconds(std::string_view record);
// The record without its resume field (as an older program wrote it).
std::string_view RecordWithoutResume(std::string_view record);
// The record with `seconds` as its resume point; 0 removes the field.
std::string RecordWithResume(std::string_view record, uint32_t seconds);

// The point to keep for a video that stopped at `position` of `duration` seconds (negative:
// unknown): its whole seconds, or 0 (none) before the first second and within the last
// kResumeEndMarginSeconds, where the video counts as played to its end.
inline constexpr double kResumeEndMarginSeconds = 5;
uint32_t ResumePointAt(double position, double duration);

// The hand-over of a playlist's video from the menu process to the player, as settings values
// beside the video's link: the playlist's stored name (empty for any other video) and the seconds
// to start at. The player reads them once and clears them.
inline constexpr std::string_view kPlayPlaylistValue = "QeloPlayList";
inline constexpr std::string_view kPlayStartValue = "QeloPlayStart";

// A clock reading of `seconds`: "m:ss", from an hour on "h:mm:ss"; whole seconds, cut; negative and
// non-finite times read as 0.
std::string ClockText(double seconds);
// The row's offer: "Resume at 12:34".
std::string ResumeOfferText(uint32_t seconds);

// `content` (a playlist file's text) with `seconds` (0: none) as the resume point of every record
// whose "videoid=" is `videoId`; nothing when no record is the video's (or the id is empty).
std::optional<std::string> ContentWithResume(std::string_view content, std::string_view videoId,
                                             uint32_t seconds);
