/*
 * Tells direct locations from other links and turns typed, passed or dropped text into one. Blanks
 * are trimmed, relative paths are joined to a folder, and other schemes or option-like words are
 * turned away. LocationTitle picks the name to show from a location's last segment.
 */
#include "shell/process/DirectLocation.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 3> kSchemes = {"http://", "https://", "file://"};
// Far above any real address; a longer text is not a location anyone typed.
constexpr size_t kMaxLocationBytes = 8192;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two more characters, both hex digits; otherwise it is kept as it is, as in
        // "%zz" or a trailing "%4". Example: "a%20b" gives "a b".
        const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace

bool IsDirectLocation(std::string_view link) {
    if (StartsWith(link, "/")) return true;
    for (std::string_view scheme : kSchemes)
        if (StartsWith(link, scheme) && link.size() > scheme.size()) return true;
    return false;
}

std::optional<std::string> PlayableLocation(std::string_view text, std::string_view currentFolder) {
    text = Trimmed(text);
    if (text.empty() || text.size() > kMaxLocationBytes || text.front() == '-') return std::nullopt;
    for (char c : text)
        if (c == '\0' || c == '\n' || c == '\r') return std::nullopt;
    if (IsDirectLocation(text)) return std::string(text);
    // Any other scheme is one this player does not speak.
    const size_t colon = text.find("://");
    if (colon != std::string_view::npos && text.find('/') > colon) return std::nullopt;
    if (currentFolder.empty() || currentFolder.front() != '/') return std::nullopt;
    std::string path(currentFolder);
    if (path.back() != '/') path += '/';
    // Example: "clip.flv" in "/srv/v" gives "/srv/v/clip.flv".
    return path + std::string(text);
}

std::string LocationTitle(std::string_view location) {
    const bool path = StartsWith(location, "/");
    std::string_view rest = location;
    if (!path) {
        rest = rest.substr(0, rest.find_first_of("?#"));
        const size_t scheme = rest.find("://");
        // The host's part names no file.
        const size_t slash = scheme == std::string_view::npos ? 0 : rest.find('/', scheme + 3);
        if (slash == std::string_view::npos) return std::string(location);
        rest = rest.substr(slash);
    }
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const std::string_view name = rest.substr(rest.rfind('/') + 1);
    if (name.empty()) return std::string(location);
    // Addresses are percent-encoded; a path is the file's own name.
    return path ? std::string(name) : PercentDecoded(name);
}

std::optional<std::string> LocationFromDrop(std::string_view dropped) {
    while (!dropped.empty()) {
        const size_t end = dropped.find('\n');
        const std::string_view line = dropped.substr(0, end);
        dropped = end == std::string_view::npos ? std::string_view{} : dropped.substr(end + 1);
        const std::string_view entry = Trimmed(line);
        if (entry.empty() || entry.front() == '#') continue;
        // A drop names absolute locations only: there is no folder to take a relative one from.
        if (IsDirectLocation(entry)) return PlayableLocation(entry, {});
    }
    return std::nullopt;
}
