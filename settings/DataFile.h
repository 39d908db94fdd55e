// Whole-file access for the program's small 8-bit data files (settings, playlists, index). Files
// are read in one piece and never changed in place: a new content is written to a fresh file in the
// same folder, flushed to disk and renamed over the old one, so a crash, a kill or a full disk at
// any moment leaves either the complete old file or the complete new one.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

enum class FileReadResult {
    Ok,
    Missing,   // the file does not exist
    Failed,    // it exists but cannot be read, or is not a regular file
    NoMemory,  // its bytes do not fit in memory
};

class FileBytes;
// Reads the whole regular file at `path` into `out` (replacing what `out` held).
FileReadResult ReadWholeFile(const std::string& path, FileBytes& out);

// Bytes of a file in one heap block, followed by a zero byte (not counted in size).
class FileBytes {
  public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_ != nullptr ? data_ : "", size_}; }

  private:
    friend FileReadResult ReadWholeFile(const std::string& path, FileBytes& out);
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Makes `path` hold exactly the concatenation of `pieces` (created when missing). The content is
// written to a new file beside it, synced, and renamed over `path`; on any failure `path` is left
// as it was and false is returned.
bool ReplaceFileContents(const std::string& path, std::initializer_list<std::string_view> pieces);

// Removes the file; true when it is gone (also when it was missing).
bool RemoveFile(const std::string& path);

// `text` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string_view CutToByteLimit(std::string_view text, std::size_t limit);
