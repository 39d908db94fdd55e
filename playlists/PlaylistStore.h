// The playlist store: the playlist index "QeloPlayLists" and one file per playlist in the playlists
// folder, each a sequence of entries or video records ended by "$#$#". Nothing is kept in memory:
// every operation reads what it needs and rewrites whole files (atomically, see
// settings/DataFile.h). Playlist names are stored as the page's form delivered them (form-encoded)
// and are the file names. Main thread of the menu process, or of the player process while no menu
// process runs (a video's resume point as it stops).
//
// A name is a file name in the playlists folder and nothing else: a name that contains '/', '\' or
// a zero byte, or is "." or "..", makes an operation do nothing (reads give no text, changes give
// NotAFileName). The names of the other files there ("db", "idx"), the index name and names longer
// than a file name can be are refused for playlists (NameRefused), and so is any name that cannot
// be a playlist's when one is created or renamed; the index itself is reached only through the
// index operations. The store shows nothing: its callers tell the user.
//
// An index entry and the playlist file of the same name belong together: renaming moves the
// videos to the new name and deleting the last entry of a name deletes its file, so a name used
// again later starts empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/crtdbg.h"
#include "playlists/PlaylistResult.h"
#include "settings/SettingsStore.h"

inline constexpr std::string_view kIndexFileName = "QeloPlayLists";
inline constexpr std::string_view kRecordSeparator = "$#$#";
// Keys and video links are looked at in their first 1,023 bytes only.
inline constexpr std::size_t kPlaylistTextLimit = 1023;
// A playlist name is a file name: at most this many bytes (as stored, form-encoded).
inline constexpr std::size_t kPlaylistNameLimit = 255;

// Why a name cannot be a playlist's (None: it can).
enum class NameProblem {
    None,
    Empty,
    NotAFileName,    // '/', '\' or a zero byte in it, or "." or ".."
    Reserved,        // the index's or another data file's name
    TooLong,         // over kPlaylistNameLimit bytes as stored
    HoldsSeparator,  // "$#$#" inside, or a final "$#" that would run into the entry's separator
};

class PlaylistStore : public TrackedObject {
  public:
    PlaylistStore() = default;

    // The file's text (zero bytes dropped, as the program never writes any) into `text`; returns
    // the number of bytes read, or -1 (empty text) when the file does not open or the name is not
    // usable.
    int ReadListFile(std::string_view name, std::string* text) const;
    // Appends `text` to the file, creating it when missing.
    PlaylistResult AppendListFile(std::string_view name, std::string_view text);
    // Appends `text` to a playlist file (or to the index when `allowIndexName`). An empty name or
    // text writes nothing.
    PlaylistResult AppendRecord(std::string_view name, std::string_view text, bool allowIndexName);
    // Removes the record holding the first occurrence of `key` (its first 1,023 bytes); a file left
    // empty is deleted. NotFound when no record holds the key or there is no file.
    PlaylistResult DeleteRecord(std::string_view name, std::string_view key);
    // Stores `seconds` (0: none) as the resume point of the video `videoId` in the playlist's file
    // (ResumePoint.h), rewriting it atomically. NotFound when the file holds no record of the
    // video; nothing changes then.
    PlaylistResult SetResumePoint(std::string_view playlist, std::string_view videoId,
                                  uint32_t seconds);
    // Number of "$#$#" in the file; 0 when there is none.
    int CountRecords(std::string_view name) const;

    std::string ReadIndex() const;
    PlaylistResult AddToIndex(std::string_view text);
    void DeleteIndexFile();

    // Adds `name` (as stored: form-encoded) to the end of the index; a name in the index already
    // is NameTaken (an index that holds a name twice, from earlier, stays as it is).
    PlaylistResult CreatePlaylist(std::string_view name);
    // Gives the first index entry named oldName the name newName, and its videos with it. A new
    // name that is in the index or names an existing file is NameTaken, and nothing changes. The
    // old file goes only when no other entry of its name remains (duplicates keep their videos).
    PlaylistResult RenamePlaylist(std::string_view oldName, std::string_view newName);
    // Removes the first index entry named `name`, and the playlist's file when no entry of that
    // name remains. An index left empty is deleted.
    PlaylistResult DeletePlaylist(std::string_view name);
    // DeleteRecord of `key` in the playlist's file.
    PlaylistResult DeleteVideo(std::string_view playlist, std::string_view key);

    // Operations on texts in memory, shared by the file operations above.

    // Number of non-overlapping "$#$#" in `text`.
    static int CountSeparators(std::string_view text);
    // The byte range [*begin, *end) that DeleteRecord removes for `key`, or false when none.
    static bool FindRecordToDelete(std::string_view text, std::string_view key, std::size_t* begin,
                                   std::size_t* end);
    // Position of the first index entry that is exactly `name`, or npos.
    static std::size_t FindIndexEntry(std::string_view index, std::string_view name);
    // True for a name that can be a playlist file: usable as a file name in the folder, at most
    // kPlaylistNameLimit bytes, not the name of the index or of the other data files, and ending an
    // index entry only with its separator.
    static bool IsPlaylistName(std::string_view name);
    // The first reason, in the order of the enumeration, why `name` is no playlist name.
    static NameProblem CheckPlaylistName(std::string_view name);

  private:
    SettingsStore settings_;  // for the playlists folder only
};
