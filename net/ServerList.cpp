#include "net/ServerList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "net/PageDownloader.h"
#include "platform/MessageBox.h"
#include "settings/DataFile.h"
#include "settings/SettingsStore.h"

#ifndef QELOZY_FALLBACK_SERVERS
#define QELOZY_FALLBACK_SERVERS "http://127.0.0.1:8380"
#endif
#ifndef QELOZY_INDEX_LOCATIONS
#define QELOZY_INDEX_LOCATIONS "http://127.0.0.1:8380/idx"
#endif

namespace {

constexpr size_t kShortestServerToken = 5;  // tokens of 4 characters or fewer are skipped

struct ServerListState {
    uint32_t nextIndexLocation = 0;
    int32_t entryCount = 0;
    char entries[SERVER_LIST_ENTRIES][SERVER_ENTRY_BYTES] = {};
    bool exhausted = false;
    bool deleteImageDone = false;
    bool bufferingImageDone = false;
    ServerDefaults defaults = BuiltInServerDefaults();
    Tuning tuning;  // for the index and image downloads
};

// One server list per process: every page address of both roles comes from it.
ServerListState& State() {
    static ServerListState state;
    return state;
}

// Splits a build setting of ','-separated addresses and repeats the last to fill `count` places.
std::vector<std::string> SplitAddresses(const char* text, size_t count) {
    std::vector<std::string> out;
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (comma != 0) out.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    while (!out.empty() && out.size() < count) out.push_back(out.back());
    out.resize(std::min(out.size(), count));
    return out;
}

bool IsTokenSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the white-space separated tokens of the list file into the entries from `first` on; returns
// the first free entry. Tokens beyond the table are ignored; a token is cut to fit its entry.
int32_t ReadListFile(int32_t first) {
    ServerListState& s = State();
    int32_t next = first;
    FileBytes bytes;
    if (ReadWholeFile(SettingsStore::ServerListPath(), bytes) != FileReadResult::Ok) return next;
    std::string_view text = bytes.view();
    size_t i = 0;
    while (next < SERVER_LIST_ENTRIES) {
        while (i < text.size() && IsTokenSpace(text[i])) ++i;
        if (i >= text.size()) break;
        const size_t start = i;
        while (i < text.size() && !IsTokenSpace(text[i])) ++i;
        std::string_view token = text.substr(start, i - start);
        token = token.substr(0, std::min(token.find('\0'), token.size()));
        std::memset(s.entries[next], 0, SERVER_ENTRY_BYTES);
        if (token.size() < kShortestServerToken) continue;
        token = token.substr(0, SERVER_ENTRY_BYTES - 1);
        std::memcpy(s.entries[next], token.data(), token.size());
        ++next;
    }
    return next;
}

void LoadList(uint32_t index) {
    ServerListState& s = State();
    int32_t next = static_cast<int32_t>(index);
    for (const std::string& server : s.defaults.fallbackServers) {
        if (next >= SERVER_LIST_ENTRIES) break;
        std::memset(s.entries[next], 0, SERVER_ENTRY_BYTES);
        std::memcpy(s.entries[next], server.data(),
                    std::min<size_t>(server.size(), SERVER_ENTRY_BYTES - 1));
        ++next;
    }
    s.entryCount = ReadListFile(next);
}

void ReportNoServer() {
    ServerListState& s = State();
    if (s.exhausted) return;
    s.exhausted = true;
    ShowMessageBox(NO_SERVER_MESSAGE, "Qelo Zy");
}

}  // namespace

ServerDefaults BuiltInServerDefaults() {
    return {SplitAddresses(QELOZY_FALLBACK_SERVERS, 4),
            SplitAddresses(QELOZY_INDEX_LOCATIONS, SERVER_INDEX_LOCATIONS)};
}

const char* GetServer(uint32_t index) {
    ServerListState& s = State();
    if (index >= SERVER_LIST_ENTRIES) {
        ReportNoServer();
        return nullptr;
    }
    if (s.entryCount == 0) {
        LoadList(index);
        return s.entries[index];
    }
    if (static_cast<int32_t>(index) < s.entryCount) return s.entries[index];

    // The list is used up: refill it from the next index location. After the last location the
    // request fails instead of trying again for ever.
    for (;;) {
        if (s.nextIndexLocation >= s.defaults.indexLocations.size()) {
            ReportNoServer();
            return nullptr;
        }
        const std::string& location = s.defaults.indexLocations[s.nextIndexLocation++];
        const std::optional<std::string> list =
            DownloadToMemoryUncounted(s.tuning, location.c_str());
        if (!list) continue;
        if (!ReplaceFileContents(SettingsStore::ServerListPath(), {*list})) {
            ShowMessageBox("Corrupted Installation!!! Please reinstall application", "Qelo Zy");
            return nullptr;
        }
        for (int32_t e = s.entryCount; e <= static_cast<int32_t>(index); ++e)
            std::memset(s.entries[e], 0, SERVER_ENTRY_BYTES);
        s.entryCount = ReadListFile(static_cast<int32_t>(index));
        return s.entries[index];
    }
}

std::string CurrentServer() {
    for (;;) {
        const char* server = GetServer(FailedDownloads());
        if (server) return server;
        if (State().exhausted) return {};
        CountFailedDownload();
    }
}

std::string BaseUrl() { return CurrentServer() + SERVICE_PATH; }

std::string PageUrl(const char* path) { return BaseUrl() + path; }

void EnsureImage(const char* name) {
    ServerListState& s = State();
    const bool isDelete = std::strcmp(name, "Delete.gif") == 0;
    const bool isBuffering = std::strcmp(name, "buff.gif") == 0;
    if (!isDelete && !isBuffering) return;
    bool& done = isDelete ? s.deleteImageDone : s.bufferingImageDone;
    if (done) return;
    struct stat st {};
    if (stat((SettingsStore::ImagesFolder() + name).c_str(), &st) == 0) return;
    if (DownloadToFile(s.tuning,
                       PageUrl(isDelete ? PAGE_DELETE_IMAGE : PAGE_BUFFERING_IMAGE).c_str(),
                       name) == 0)
        done = true;
}

std::string GetPrevUrl(SettingsStore& settings) {
    const std::string value = settings.ReadValue("QeloPrevUrl");
    if (value.empty()) return {};
    settings.WriteValue("QeloPrevUrl", "");
    // A whole address (stored while another server was current) is reopened as it is; prefixing it
    // with the base address would make an address that leads nowhere.
    if (value.find('/') != std::string::npos && value.find("://") == std::string::npos)
        return BaseUrl() + value;
    return value;
}

void SetPrevUrl(SettingsStore& settings, const std::string& url) {
    const std::string base = BaseUrl();
    const size_t at = url.find(base);
    settings.WriteValue("QeloPrevUrl",
                        at != std::string::npos ? url.substr(at + base.size()) : url);
}

void SetServerListTuning(const Tuning& tuning) { State().tuning = tuning; }

void ResetServerListForTesting(const ServerDefaults& defaults) {
    State() = ServerListState{};
    State().defaults = defaults;
}
