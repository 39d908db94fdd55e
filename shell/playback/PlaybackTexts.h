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
constexpr char kNetworkLowText[] = "Network connectivity is very low!!! Please try after sometime.";

// The message when the stream location could not be had: the network when the service did not
// answer, a removed video when it answered without one.
const char* UnresolvedStreamText(bool unreachable);
constexpr char kPlaybackCaption[] = "Qelo Zy";

// The message when a track of the video could not be played (a codec without its configuration, a
// picture beyond the size limits): the player's reason in the user's view.
std::string UnplayableTrackText(const std::string& reason);
