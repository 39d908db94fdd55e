// The page history as one settings value, so that a menu process started after a video goes Back
// the way the one before it would have.
//
// The text holds the addresses below the service's base address ("/channel.php?id=news"), oldest
// first, one a line. Writing keeps the newest kMaxStoredPages entries that fit in one settings
// value and leaves out addresses of other sites and any that the value could not hold intact.
// Reading takes the text as outside input: a text longer than a settings value gives nothing, and
// every line that is not such an address is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kMaxStoredPages = 50;

// `history`: whole addresses, oldest first; `base`: the service's base address.
std::string FormatPageHistory(const std::vector<std::string>& history, std::string_view base);
// Whole addresses again (`base` + each stored path), oldest first; at most kMaxStoredPages.
std::vector<std::string> ParsePageHistory(std::string_view text, std::string_view base);
