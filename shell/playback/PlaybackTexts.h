// What the playback screen tells the user: the provider label of a link and the message for a
// stream that would not open.
#pragma once

#include <string>
#include <string_view>

// "Google Videos", "YouTube Videos", "Archive Videos", "DailyMotion Videos" by the first of these
// words the link contains (tested in that order, case-sensitive), otherwise "Zy-Videos".
std::string ProviderLabel(std::string_view link);

// The message for an open failure with this code.
std::string OpenErrorText(int code);

constexpr char kVideoRemovedText[] = "Video removed from content server!!!";
constexpr char kPlaybackCaption[] = "Qelo Zy";
