/*
 * Reads what follows a link command word into the values the commands take. Play and resume
 * payloads are cut at '|', with the link kept as written and the title form-decoded. The playlist
 * forms are read field by field through FormField. The functions share no state, so they can be
 * called in any order.
 */
#include "shell/commands/LinkPayloads.h"

#include <utility>

#include "base/TextEscapes.h"
#include "net/DeviceQuery.h"
#include "shell/ShellIds.h"

namespace {

// Blanks typed into a form arrive as '+': a name made only of them is no name.
bool OnlyBlanksTyped(std::string_view value) {
    // An empty value also counts, because find_first_not_of on it gives npos, so a name field with
    // nothing in it is treated like one of only blanks.
    return value.find_first_not_of('+') == std::string_view::npos;
}

}  // namespace

PlayPayload SplitPlayPayload(std::string_view payload) {
    PlayPayload result;
    const size_t bar = payload.find('|');
    if (bar == std::string_view::npos) {
        result.link = std::string(payload);
        result.title = kUntitledVideo;
    } else {
        result.link = std::string(payload.substr(0, bar));
        result.title = UrlDecode(std::string(payload.substr(bar + 1)));
    }
    return result;
}

ResumePayload SplitResumePayload(std::string_view payload) {
    ResumePayload result;
    const size_t first = payload.find('|');
    result.link = std::string(payload.substr(0, first));
    const std::string_view rest =
        first == std::string_view::npos ? std::string_view() : payload.substr(first + 1);
    const size_t second = rest.find('|');
    const std::string_view digits = rest.substr(0, second);
    uint64_t seconds = 0;
    // At most nine digits keeps the value below 10^9, inside uint32_t. For example,
    // "abc|90|My+Clip" gives link "abc", 90 seconds and the title decoded from "My+Clip", while
    // "abc|9x|t" or "abc||t" starts at 0.
    bool number = !digits.empty() && digits.size() <= 9;
    for (char c : digits) {
        if (c < '0' || c > '9') number = false;
        // Once a non-digit has been seen, number stays false and the remaining characters add
        // nothing.
        if (number) seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
    }
    result.startSeconds = number ? static_cast<uint32_t>(seconds) : 0;
    result.title = second == std::string_view::npos
                       ? std::string(kUntitledVideo)
                       : UrlDecode(std::string(rest.substr(second + 1)));
    return result;
}

std::string UnescapeHighBytes(std::string_view text) {
    return PercentDecode(text, DecodedBytes::HighOnly);
}

std::optional<std::string_view> FormField(std::string_view query, std::string_view field) {
    // The first occurrence of the field text anywhere in the query is taken.
    const size_t at = query.find(field);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view value = query.substr(at + field.size());
    return value.substr(0, value.find('&'));
}

std::optional<std::string_view> CreateFormName(std::string_view query) {
    std::optional<std::string_view> name = FormField(query, "newname=");
    // Only blanks gives an engaged but empty view, which callers can tell apart from nullopt (no
    // field). For example, "newname=&x=" yields "".
    if (name && OnlyBlanksTyped(*name)) return std::string_view();
    return name;
}

std::optional<RenameForm> ParseRenameForm(std::string_view query) {
    const std::string_view newName = FormField(query, "newname=").value_or("");
    // A missing new-name field reads as "" and is refused like a blanks-only one.
    if (OnlyBlanksTyped(newName)) return std::nullopt;
    std::string oldName = UrlDecode(std::string(FormField(query, "oldurl=").value_or("")));
    if (oldName.empty()) return std::nullopt;
    return RenameForm{std::move(oldName), std::string(newName)};
}
