// Playlist and index files, the playlist forms and video links: the real store on arbitrary files
// and inputs. Nothing may be written outside the playlists and images folders.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzFolder.h"
#include "playlists/PlaylistStore.h"
#include "playlists/VideoRecord.h"
#include "settings/SettingsStore.h"
#include "shell/commands/LinkPayloads.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

int CountEntries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        count += name != "." && name != "..";
    }
    closedir(dir);
    return count;
}

void ClearFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((folder + name).c_str());
    }
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = FuzzProgramFolder();
    const std::string playlists = root + "playlists/";
    ClearFolder(playlists);
    ClearFolder(root + "images/");

    FuzzedDataProvider input(data, size);
    std::string name = input.ConsumeRandomLengthString(64);
    std::string file = input.ConsumeRandomLengthString(4096);
    std::string index = input.ConsumeRandomLengthString(1024);
    std::string key = input.ConsumeRandomLengthString(1100);
    std::string query = input.ConsumeRandomLengthString(256);
    std::string link = input.ConsumeRandomLengthString(2048);

    for (const char* field : {"videoid=", "videoname=", "thumbimg=", "provider=", "duration="}) {
        std::string value = GetLinkField(link, field);
        Check(value.size() <= link.size());
        (void)GetLinkField(file, field);
    }
    std::size_t begin = 0;
    std::size_t end = 0;
    if (PlaylistStore::FindRecordToDelete(file, key, &begin, &end))
        Check(begin < end && end <= file.size());
    (void)PlaylistStore::CountSeparators(file);

    WriteFuzzFile(playlists + "QeloPlayLists", index);
    bool plainName = PlaylistStore::IsPlaylistName(name);
    if (plainName) WriteFuzzFile(playlists + name, file);

    PlaylistStore store;
    SettingsStore settings;
    std::string text;
    int count = store.CountRecords(name);
    if (store.ReadListFile(name, &text) >= 0) Check(count == PlaylistStore::CountSeparators(text));
    (void)store.DeleteRecord(name, key);
    // The forms as the link commands read them; what the store takes is always a playlist's name.
    if (const std::optional<std::string_view> created = CreateFormName(query)) {
        const std::string before = store.ReadIndex();
        const PlaylistResult made = store.CreatePlaylist(*created);
        if (made == PlaylistResult::Ok) {
            Check(PlaylistStore::IsPlaylistName(*created));
            // A name is created only while the index does not hold it.
            Check(PlaylistStore::FindIndexEntry(before, *created) == std::string::npos);
        }
        if (made == PlaylistResult::NameTaken) Check(store.ReadIndex() == before);
    }
    if (const std::optional<RenameForm> form = ParseRenameForm(query)) {
        if (store.RenamePlaylist(form->oldName, form->newName) == PlaylistResult::Ok)
            Check(PlaylistStore::IsPlaylistName(form->newName));
    }
    (void)store.DeletePlaylist(key);
    ImageFetcher images;
    images.downloadToFile = [](const std::string&, const std::string&) { return -1; };
    std::string videos;
    store.ReadListFile(name, &videos);
    if (AddVideoToPlaylist(store, settings, name, link, images) == PlaylistResult::AlreadyThere) {
        std::string after;
        store.ReadListFile(name, &after);
        Check(after == videos && PlaylistHoldsVideo(videos, link));
    }
    (void)store.ReadIndex();

    // Only the index, the named playlist, the name it was renamed to (a copy while a duplicate
    // entry keeps the old name) and the settings file (the thumbnail counter) can exist: no other
    // file, no temporary file left, nothing outside the playlists folder.
    Check(CountEntries(playlists) <= 4);
    Check(CountEntries(root) == 2);
    Check(CountEntries(root + "images/") == 0);
    return 0;
}
