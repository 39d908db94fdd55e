#include "shell/menu/PageHistory.h"

#include "settings/SettingsFile.h"

namespace {

constexpr char kLineEnd = '\n';

// A path of the service as the value can hold it: it starts with one '/' (two would name another
// host), and holds visible ASCII only, without '#' and '$', which the settings file's record
// separator is made of.
bool IsStorablePath(std::string_view path) {
    if (path.empty() || path.size() > kSettingsTextLimit || path[0] != '/') return false;
    if (path.size() > 1 && (path[1] == '/' || path[1] == '\\')) return false;
    for (char c : path) {
        if (c <= ' ' || c > '~' || c == '#' || c == '$' || c == '\\') return false;
    }
    return true;
}

// The address's path below `base`, or empty when it is not an address of the service.
std::string_view PathBelow(std::string_view address, std::string_view base) {
    if (base.empty() || address.size() <= base.size() || address.substr(0, base.size()) != base)
        return {};
    return address.substr(base.size());
}

}  // namespace

std::string FormatPageHistory(const std::vector<std::string>& history, std::string_view base) {
    // Newest first, so that what does not fit is the oldest.
    std::vector<std::string_view> kept;
    size_t bytes = 0;
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
        if (kept.size() == kMaxStoredPages) break;
        const std::string_view path = PathBelow(*entry, base);
        if (!IsStorablePath(path)) continue;
        const size_t added = path.size() + (kept.empty() ? 0 : 1);
        if (bytes + added > kSettingsTextLimit) break;
        bytes += added;
        kept.push_back(path);
    }
    std::string text;
    text.reserve(bytes);
    for (auto path = kept.rbegin(); path != kept.rend(); ++path) {
        if (!text.empty()) text += kLineEnd;
        text += *path;
    }
    return text;
}

std::vector<std::string> ParsePageHistory(std::string_view text, std::string_view base) {
    std::vector<std::string> history;
    if (text.size() > kSettingsTextLimit || base.empty()) return history;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(kLineEnd, start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view path = text.substr(start, end - start);
        if (IsStorablePath(path)) history.push_back(std::string(base) + std::string(path));
        start = end + 1;
    }
    // (A text that fits in a value holds no more lines than it has bytes; keep the newest.)
    if (history.size() > kMaxStoredPages)
        history.erase(history.begin(), history.end() - kMaxStoredPages);
    return history;
}
