// The service's addresses: the current server comes from a list that starts with the built-in
// fallback servers, continues with the saved list file, and is refilled from the built-in index
// locations when it runs out. Every page address is the current server + "/qelomedia3.0" + a path.
// The list is state of the process (one list, one current server), kept here; its own downloads
// use the tuning values the application hands it. Main (UI) thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/TuningConfig.h"

class SettingsStore;

constexpr int SERVER_LIST_ENTRIES = 64;
constexpr int SERVER_ENTRY_BYTES = 64;  // 63 characters and the NUL
constexpr int SERVER_INDEX_LOCATIONS = 18;

constexpr const char* SERVICE_PATH = "/qelomedia3.0";
constexpr const char* PAGE_HOME = "/GetHomePage.php";
constexpr const char* PAGE_CHANNELS = "/GetNewChannels.php";
constexpr const char* PAGE_HELP = "/help.html";
constexpr const char* PAGE_VBOX = "/vbox.php";
constexpr const char* PAGE_CONFIG = "/config.php";
constexpr const char* PAGE_FLV_PATH = "/getflvpath.php?link=";
constexpr const char* PAGE_PLAYLIST = "/Playlist.php";
constexpr const char* PAGE_PLAYLIST_CSS = "/GetCSSforPlaylist.php";
constexpr const char* PAGE_BACKGROUND = "/img/bg.gif";
constexpr const char* PAGE_DELETE_IMAGE = "/img/Delete.gif";
constexpr const char* PAGE_BUFFERING_IMAGE = "/buff.gif";

// The text shown when every server and every index location failed.
constexpr const char* NO_SERVER_MESSAGE =
    "No server is reachable!!! Please check your network connection and try again";

// Built-in addresses (build settings): four fallback servers and eighteen index locations.
struct ServerDefaults {
    std::vector<std::string> fallbackServers;
    std::vector<std::string> indexLocations;
};
ServerDefaults BuiltInServerDefaults();

// Entry `index` of the list, loading the list on first use and refilling it from the next index
// location when `index` is past its end. Null when no server can be had (every index location
// failed, or the list file could not be written).
const char* GetServer(uint32_t index);
// The current server (entry FailedDownloads()); empty when no server is reachable.
std::string CurrentServer();
std::string BaseUrl();
std::string PageUrl(const char* path);

// Fetches "Delete.gif" or "buff.gif" into the images folder once per run, unless the file exists.
void EnsureImage(const char* name);

// The tuning values of the list's own downloads (index lists, images): a copy of the application's
// tuning in force, given again whenever that changes. The defaults until then.
void SetServerListTuning(const Tuning& tuning);

// The page to reopen after a restart (read once, then cleared), and storing it.
std::string GetPrevUrl(SettingsStore& settings);
void SetPrevUrl(SettingsStore& settings, const std::string& url);

// Forgets the loaded list, the per-run flags and the tuning, and uses `defaults` (tests).
void ResetServerListForTesting(const ServerDefaults& defaults);
