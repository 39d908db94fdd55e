/*
 * Keeps the playlist index and one file per playlist in the playlists folder, each a run of
 * records closed by the separator. Each change checks the name first, then reads the whole file,
 * works out the new text in memory with the static helpers (FindIndexEntry, FindRecordToDelete,
 * CountSeparators), and writes it back whole or removes the file. Nothing is cached between calls,
 * so each operation sees the files as they are when it is called. Rename and delete keep an index
 * entry and its file together: a rename copies the videos before it touches the index, and both
 * remove a file only when no other index entry of that name remains.
 */
#include "playlists/PlaylistStore.h"

#include <climits>

#include "playlists/ResumePoint.h"
#include "settings/DataFile.h"

namespace {

// A plain file name inside the playlists folder.
bool IsUsableFileName(std::string_view name) {
    // The explicit length 3 puts the zero byte into the set; without it the literal would end at
    // the zero and only '/' and '\' would be looked for.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The other data files of the playlists folder.
bool IsDataFileName(std::string_view name) { return name == "db" || name == "idx"; }

// Maps the success flag of a write or remove to the result the change reports.
PlaylistResult Written(bool written) {
    return written ? PlaylistResult::Ok : PlaylistResult::FileFailed;
}

// Copies every byte except zero bytes, so "a\0b" gives "ab".
std::string WithoutZeroBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        if (c != '\0') text += c;
    }
    return text;
}

}  // namespace

bool PlaylistStore::IsPlaylistName(std::string_view name) {
    return CheckPlaylistName(name) == NameProblem::None;
}

// Checks run in the order of the enumeration, so an empty name is Empty even though
// IsUsableFileName would also refuse it.
NameProblem PlaylistStore::CheckPlaylistName(std::string_view name) {
    if (name.empty()) return NameProblem::Empty;
    if (!IsUsableFileName(name)) return NameProblem::NotAFileName;
    if (IsDataFileName(name) || name == kIndexFileName) return NameProblem::Reserved;
    if (name.size() > kPlaylistNameLimit) return NameProblem::TooLong;
    // The entry's separator must be the first one found: no "$#$#" inside, no final "$#".
    std::string entry(name);
    entry += kRecordSeparator;
    // The first separator in name plus separator sits at name.size() only when the name adds none
    // of its own. Example: "a$#" becomes "a$#$#$#", whose first "$#$#" is at 1, not 3, so the name
    // is refused.
    if (entry.find(kRecordSeparator) != name.size()) return NameProblem::HoldsSeparator;
    return NameProblem::None;
}

// The index name passes here; only unusable names and the other data files give -1. A file that
// exists but is empty gives 0, which callers can tell apart from -1.
int PlaylistStore::ReadListFile(std::string_view name, std::string* text) const {
    text->clear();
    if (!IsUsableFileName(name) || IsDataFileName(name)) return -1;
    FileBytes bytes;
    if (ReadWholeFile(settings_.PlaylistsFolder().append(name), bytes) != FileReadResult::Ok)
        return -1;
    *text = WithoutZeroBytes(bytes.view());
    // The count is of the bytes read, dropped zero bytes included, so it can exceed text's length.
    // The clamp keeps a huge file from wrapping to a negative count that would look like a
    // failure.
    return bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                            : static_cast<int>(bytes.size());
}

// The old bytes and the new text go out in one whole-file replacement, and a missing file reads as
// empty, so appending creates the file. The index name is not refused here.
PlaylistResult PlaylistStore::AppendListFile(std::string_view name, std::string_view text) {
    if (!IsUsableFileName(name)) return PlaylistResult::NotAFileName;
    if (IsDataFileName(name)) return PlaylistResult::NameRefused;
    std::string path = settings_.PlaylistsFolder().append(name);
    FileBytes bytes;
    switch (ReadWholeFile(path, bytes)) {
        case FileReadResult::Ok:
            if (text.empty()) return PlaylistResult::Ok;
            break;
        case FileReadResult::Missing:
            break;
        default:  // never replace a file whose content is unknown
            return PlaylistResult::FileFailed;
    }
    return Written(ReplaceFileContents(path, {bytes.view(), text}));
}

// NothingGiven comes before any name check. The data files stay refused even when allowIndexName
// is set, and only the file-name rules are applied, not the full playlist-name rules.
PlaylistResult PlaylistStore::AppendRecord(std::string_view name, std::string_view text,
                                           bool allowIndexName) {
    if (text.empty() || name.empty()) return PlaylistResult::NothingGiven;
    if (!IsUsableFileName(name)) return PlaylistResult::NotAFileName;
    if ((name == kIndexFileName && !allowIndexName) || IsDataFileName(name))
        return PlaylistResult::NameRefused;
    return AppendListFile(name, text);
}

// The index name is always refused here; index entries are removed through DeletePlaylist. A file
// that cannot be read gives NotFound, not FileFailed.
PlaylistResult PlaylistStore::DeleteRecord(std::string_view name, std::string_view key) {
    if (name.empty()) return PlaylistResult::NothingGiven;
    if (!IsUsableFileName(name)) return PlaylistResult::NotAFileName;
    if (name == kIndexFileName || IsDataFileName(name)) return PlaylistResult::NameRefused;
    std::string text;
    if (ReadListFile(name, &text) < 0) return PlaylistResult::NotFound;
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!FindRecordToDelete(text, key, &begin, &end)) return PlaylistResult::NotFound;

    std::string_view all = text;
    std::string path = settings_.PlaylistsFolder().append(name);
    // When the record is the whole text the file is removed instead of being written empty.
    // Example: "A$#$#" with key "A" gives [0, 5), the whole file.
    if (begin == 0 && end == all.size()) return Written(RemoveFile(path));
    return Written(ReplaceFileContents(path, {all.substr(0, begin), all.substr(end)}));
}

// Any name problem, even a too-long name, is reported as NotAFileName. When the new text equals
// the old one, such as the same seconds stored again or 0 where there was no field, nothing is
// written and the result is Ok.
PlaylistResult PlaylistStore::SetResumePoint(std::string_view playlist, std::string_view videoId,
                                             uint32_t seconds) {
    if (!IsPlaylistName(playlist)) return PlaylistResult::NotAFileName;
    std::string text;
    if (ReadListFile(playlist, &text) < 0) return PlaylistResult::NotFound;
    const std::optional<std::string> changed = ContentWithResume(text, videoId, seconds);
    if (!changed) return PlaylistResult::NotFound;
    if (*changed == text) return PlaylistResult::Ok;
    return Written(ReplaceFileContents(settings_.PlaylistsFolder().append(playlist), {*changed}));
}

// The read result is ignored: a missing or unusable file reads as empty text and counts 0.
int PlaylistStore::CountRecords(std::string_view name) const {
    std::string text;
    ReadListFile(name, &text);
    return CountSeparators(text);
}

std::string PlaylistStore::ReadIndex() const {
    std::string text;
    ReadListFile(kIndexFileName, &text);
    return text;
}

// This is the only caller that passes allowIndexName; the text is appended as given, with no name
// check.
PlaylistResult PlaylistStore::AddToIndex(std::string_view text) {
    return AppendRecord(kIndexFileName, text, true);
}

// A failed removal is not reported.
void PlaylistStore::DeleteIndexFile() {
    (void)RemoveFile(settings_.PlaylistsFolder().append(kIndexFileName));
}

// NothingGiven is tested first because IsPlaylistName would report an empty name as NameRefused.
// Only the index is written; the playlist's file is created by AppendListFile when the first video
// is appended.
PlaylistResult PlaylistStore::CreatePlaylist(std::string_view name) {
    if (name.empty()) return PlaylistResult::NothingGiven;
    if (!IsPlaylistName(name)) return PlaylistResult::NameRefused;
    if (FindIndexEntry(ReadIndex(), name) != std::string::npos) return PlaylistResult::NameTaken;
    return AddToIndex(std::string(name).append(kRecordSeparator));
}

// Only newName must be a playlist name; oldName just has to be an entry in the index. Anything at
// newPath other than Missing, including a file that fails to read, counts as taken.
PlaylistResult PlaylistStore::RenamePlaylist(std::string_view oldName, std::string_view newName) {
    if (oldName.empty() || newName.empty()) return PlaylistResult::NothingGiven;
    if (!IsPlaylistName(newName)) return PlaylistResult::NameRefused;
    const std::string index = ReadIndex();
    const std::size_t at = FindIndexEntry(index, oldName);
    if (at == std::string::npos) return PlaylistResult::NotFound;
    const std::string folder = settings_.PlaylistsFolder();
    const std::string newPath = folder + std::string(newName);
    FileBytes existing;
    if (FindIndexEntry(index, newName) != std::string::npos ||
        ReadWholeFile(newPath, existing) != FileReadResult::Missing)
        return PlaylistResult::NameTaken;

    // The videos go first, so that a failure leaves the old playlist whole.
    const bool usableOld = IsPlaylistName(oldName);
    FileBytes videos;
    FileReadResult read =
        usableOld ? ReadWholeFile(folder + std::string(oldName), videos) : FileReadResult::Missing;
    if (read != FileReadResult::Ok && read != FileReadResult::Missing)
        return PlaylistResult::FileFailed;
    const bool moved = read == FileReadResult::Ok;
    if (moved && !ReplaceFileContents(newPath, {videos.view()})) return PlaylistResult::FileFailed;

    std::string_view all = index;
    std::string_view before = all.substr(0, at);
    // `at` is the start of an entry that is exactly oldName followed by the separator, so this is
    // the first byte after that separator. Example: index "a$#$#b$#$#", renaming "b" to "c": at is
    // 5, after is empty, and the new index is "a$#$#c$#$#".
    std::string_view after = all.substr(at + oldName.size() + kRecordSeparator.size());
    if (!ReplaceFileContents(folder + std::string(kIndexFileName),
                             {before, newName, kRecordSeparator, after})) {
        // Removing the copy leaves the old index and the old file as they were.
        if (moved) (void)RemoveFile(newPath);
        return PlaylistResult::FileFailed;
    }
    std::string renamed;
    // Builds in memory the index just written, so a remaining duplicate entry of oldName can be
    // found without reading the file again; if one is found, the old file stays for that entry.
    renamed.append(before).append(newName).append(kRecordSeparator).append(after);
    if (moved && FindIndexEntry(renamed, oldName) == std::string::npos)
        (void)RemoveFile(folder + std::string(oldName));
    return PlaylistResult::Ok;
}

// Any entry can be deleted, not only playlist names. The index is removed rather than written
// empty when this was its only entry. A failed index write returns before the playlist's file is
// touched.
PlaylistResult PlaylistStore::DeletePlaylist(std::string_view name) {
    if (name.empty()) return PlaylistResult::NothingGiven;
    const std::string index = ReadIndex();
    const std::size_t at = FindIndexEntry(index, name);
    if (at == std::string::npos) return PlaylistResult::NotFound;
    std::string_view all = index;
    std::string_view before = all.substr(0, at);
    std::string_view after = all.substr(at + name.size() + kRecordSeparator.size());
    const std::string folder = settings_.PlaylistsFolder();
    const std::string path = folder + std::string(kIndexFileName);
    if (before.empty() && after.empty()) {
        if (!RemoveFile(path)) return PlaylistResult::FileFailed;
    } else if (!ReplaceFileContents(path, {before, after})) {
        return PlaylistResult::FileFailed;
    }
    // A duplicate entry still shows these videos; an entry that names another data file never
    // owned it.
    std::string rest;
    rest.append(before).append(after);
    if (IsPlaylistName(name) && FindIndexEntry(rest, name) == std::string::npos)
        (void)RemoveFile(folder + std::string(name));
    return PlaylistResult::Ok;
}

PlaylistResult PlaylistStore::DeleteVideo(std::string_view playlist, std::string_view key) {
    return DeleteRecord(playlist, key);
}

// Each search resumes after the whole separator, so "$#$#$#$#" counts 2 and "$#$#$#" counts 1.
int PlaylistStore::CountSeparators(std::string_view text) {
    int count = 0;
    for (std::size_t at = text.find(kRecordSeparator); at != std::string_view::npos;
         at = text.find(kRecordSeparator, at + kRecordSeparator.size())) {
        ++count;
    }
    return count;
}

// Only the first place where the key occurs is used. Example: "A$#$#B$#$#" with key "B": at is 5,
// start is 1 (the separator before it), and stop is 6. Removing [1, 6) leaves "A$#$#". With key
// "A", start is 0 and stop becomes 5, leaving "B$#$#".
bool PlaylistStore::FindRecordToDelete(std::string_view text, std::string_view key,
                                       std::size_t* begin, std::size_t* end) {
    key = CutToByteLimit(key, kPlaylistTextLimit);
    if (key.empty()) return false;  // would match at the start and remove the first record
    std::size_t at = text.find(key);
    if (at == std::string_view::npos) return false;

    // The record starts at the separator that ends the previous record; without one, it is the
    // first record, which is looked for only in the first 1,024 bytes.
    std::size_t start = at > 0 ? text.rfind(kRecordSeparator, at - 1) : std::string_view::npos;
    if (start == std::string_view::npos) {
        if (at > 1024) return false;
        start = 0;
    }
    std::size_t stop = text.find(kRecordSeparator, at);
    // A key found only after the last separator lies in no record.
    if (stop == std::string_view::npos) return false;
    // A record after the first takes the separator before it along and leaves its own to close the
    // previous record; the first record goes with its own separator.
    if (start == 0) stop += kRecordSeparator.size();
    *begin = start;
    *end = stop;
    return true;
}

// Each whole entry between separators is compared, so "a" does not match an entry "ab", and text
// after the last separator is never an entry. Example: "x$#$#ab$#$#" with "ab" gives 5.
std::size_t PlaylistStore::FindIndexEntry(std::string_view index, std::string_view name) {
    std::size_t start = 0;
    for (std::size_t end = index.find(kRecordSeparator); end != std::string_view::npos;
         end = index.find(kRecordSeparator, start)) {
        if (index.substr(start, end - start) == name) return start;
        start = end + kRecordSeparator.size();
    }
    return std::string_view::npos;
}
