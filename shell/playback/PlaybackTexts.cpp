/*
 * Turns playback facts into the user's words: a link's provider label by substring match, an
 * open-failure code's message, and the messages for an unresolved stream or an unplayable track,
 * reusing the header's shared texts where two cases read alike.
 */
#include "shell/playback/PlaybackTexts.h"

#include "shell/ShellIds.h"

std::string ProviderLabel(std::string_view link) {
    if (link.find("google") != std::string_view::npos) return "Google Videos";
    if (link.find("youtube") != std::string_view::npos) return "YouTube Videos";
    if (link.find("archive") != std::string_view::npos) return "Archive Videos";
    if (link.find("dailymotion") != std::string_view::npos) return "DailyMotion Videos";
    return "Zy-Videos";
}

std::string OpenErrorText(int code) {
    switch (code) {
        case 36:
            return "Video has been removed from the content server!!!";
        case 37:
            return "You don't have enough permission to access this video!!!";
        case 12:
            return kOutOfMemoryText;
        case 35:
            return kNetworkLowText;
        default:
            // Any other code, negative ones included, shows its number: code 5 gives "Can't open
            // file. Error:5".
            return "Can't open file. Error:" + std::to_string(code);
    }
}

const char* UnresolvedStreamText(bool unreachable) {
    return unreachable ? kNetworkLowText : kVideoRemovedText;
}

std::string UnplayableTrackText(const std::string& reason) {
    return "This video cannot be played (" + reason + ").";
}
