// The playlist store: the playlist index "QeloPlayLists" and one file per playlist in the playlists
// folder, each a sequence of entries or video records ended by "$#$#". Nothing is kept in memory:
// every operation reads what it needs and rewrites whole files (atomically, see
// settings/DataFile.h). Playlist names are stored as the page's form delivered them (form-encoded)
// and are the file names. Menu process, main thread only.
//
// A name is a file name in the playlists folder and nothing else: a name that is empty, contains
// '/', '\' or a zero byte, or is "." or "..", makes an operation do nothing (reads give no text,
// changes return -1). The names of the other files there ("db", "idx"), the index name and names
// longer than a file name can be are refused for playlists with "Please choose a different name
// for the playlist!!!" (caption "Zy"); the index itself is reached only through the index
// operations.
//
// An index entry and the playlist file of the same name belong together: renaming moves the
// videos to the new name and deleting the last entry of a name deletes its file, so a name used
// again later starts empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/crtdbg.h"
#include "settings/SettingsStore.h"

inline constexpr std::string_view kIndexFileName = "QeloPlayLists";
inline constexpr std::string_view kRecordSeparator = "$#$#";
// Keys and video links are looked at in their first 1,023 bytes only.
inline constexpr std::size_t kPlaylistTextLimit = 1023;
// A playlist name is a file name: at most this many bytes (as stored, form-encoded).
inline constexpr std::size_t kPlaylistNameLimit = 255;

class PlaylistStore : public TrackedObject {
  public:
    PlaylistStore() = default;

    // The file's text (zero bytes dropped, as the program never writes any) into `text`; returns
    // the number of bytes read, or -1 (empty text) when the file does not open or the name is not
    // usable.
    int ReadListFile(std::string_view name, std::string* text) const;
    // Appends `text` to the file, creating it when missing; 0, or -1 when nothing was written.
    int AppendListFile(std::string_view name, std::string_view text);
    // Appends `text` to a playlist file (or to the index when `allowIndexName`). Empty name or text
    // writes nothing; a refused name shows the message. 0 when written, -1 otherwise.
    int AppendRecord(std::string_view name, std::string_view text, bool allowIndexName);
    // Removes the record holding the first occurrence of `key` (its first 1,023 bytes); a file left
    // empty is deleted. 0 when a record was removed, -1 when nothing changed.
    int DeleteRecord(std::string_view name, std::string_view key);
    // Number of "$#$#" in the file; 0 when there is none.
    int CountRecords(std::string_view name) const;

    std::string ReadIndex() const;
    int AddToIndex(std::string_view text);
    void DeleteIndexFile();

    // "favlistcreate": `query` is the text behind the command word. Adds the name behind "newname="
    // (up to the next '&') to the index and returns it; returns the empty text when nothing was
    // created. The same name may be created twice.
    std::string CreatePlaylist(std::string_view query);
    // "favlistRename": renames "oldurl=" to "newname=" of `query` when both are given (each up to
    // the next '&'). The form sends the old name form-encoded once more than it is stored, so it is
    // decoded once; the new name is stored as sent. The result of RenamePlaylist, or -1.
    int OnRenameCommand(std::string_view query);
    // Gives the first index entry named oldName the name newName, and its videos with it. A new
    // name that is in the index or names an existing file is refused with the message, and nothing
    // changes. The old file goes only when no other entry of its name remains (duplicates keep
    // their videos). 0, or -1 when nothing changed.
    int RenamePlaylist(std::string_view oldName, std::string_view newName);
    // Removes the first index entry named `name`, and the playlist's file when no entry of that
    // name remains. An index left empty is deleted. 0, or -1 when not found.
    int DeletePlaylist(std::string_view name);
    // DeleteRecord of `key` in the playlist's file.
    int DeleteVideo(std::string_view playlist, std::string_view key);

    // Operations on texts in memory, shared by the file operations above.

    // Number of non-overlapping "$#$#" in `text`.
    static int CountSeparators(std::string_view text);
    // The byte range [*begin, *end) that DeleteRecord removes for `key`, or false when none.
    static bool FindRecordToDelete(std::string_view text, std::string_view key, std::size_t* begin,
                                   std::size_t* end);
    // The name that CreatePlaylist would add for `query` (empty when none). It ends at the first
    // '&': the form's image button follows as "&.x=" or, without a name, as "&x=".
    static std::string_view CreateCommandName(std::string_view query);
    // Position of the first index entry that is exactly `name`, or npos.
    static std::size_t FindIndexEntry(std::string_view index, std::string_view name);
    // The value of "field=" in a form query, up to the next '&' (empty when absent).
    static std::string_view QueryField(std::string_view query, std::string_view field);

    // True for a name that can be a playlist file: usable as a file name in the folder, at most
    // kPlaylistNameLimit bytes, not the name of the index or of the other data files, and ending an
    // index entry only with its separator.
    static bool IsPlaylistName(std::string_view name);

  private:
    SettingsStore settings_;  // for the playlists folder only
};
