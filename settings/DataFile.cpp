/*
 * Reads and replaces the program's small data files with plain POSIX calls. ReadWholeFile loads a
 * regular file into one malloc'd block that FileBytes frees. ReplaceFileContents writes a uniquely
 * named temporary file beside the target, syncs it, renames it over the target and then syncs the
 * folder, so a reader sees either the old content or the new. Every open and write is retried when
 * a signal interrupts it.
 */
#include "settings/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Makes temporary names unique across the process's threads (the pid covers other processes).
std::atomic<unsigned> g_tempCounter{0};

// O_CLOEXEC keeps the descriptor out of programs this process starts, and EINTR means a signal
// arrived before the open finished, not that the open failed.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped until
// everything is written or a real error occurs.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Without a slash the path is relative to the working directory, and "./" keeps the temporary file
// in that same folder so that rename stays on one file system. For example, "playlists/db" gives
// "playlists/".
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

// A directory sync makes the rename itself durable; file systems that refuse it lose nothing else.
void SyncFolder(const std::string& folder) {
    int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

}  // namespace

FileBytes::~FileBytes() { std::free(data_); }

FileReadResult ReadWholeFile(const std::string& path, FileBytes& out) {
    // out is emptied first, so after any failure it holds nothing.
    std::free(out.data_);
    out.data_ = nullptr;
    out.size_ = 0;

    // O_NONBLOCK keeps a FIFO at the path from blocking the open, and fstat then refuses anything
    // that is not a regular file.
    int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? FileReadResult::Missing : FileReadResult::Failed;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return FileReadResult::Failed;
    }

    // The size may change while reading (another process); grow until the end is reached.
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 4096;
    // The extra byte beyond capacity holds the terminating zero byte.
    char* block = static_cast<char*>(std::malloc(capacity + 1));
    if (block == nullptr) {
        close(fd);
        return FileReadResult::NoMemory;
    }
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            // If capacity * 2 wraps around, grown is not larger than capacity, and the read ends
            // as NoMemory instead of shrinking the block.
            std::size_t grown = capacity * 2;
            char* bigger =
                grown > capacity ? static_cast<char*>(std::realloc(block, grown + 1)) : nullptr;
            if (bigger == nullptr) {
                std::free(block);
                close(fd);
                return FileReadResult::NoMemory;
            }
            block = bigger;
            capacity = grown;
        }
        ssize_t got = read(fd, block + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::free(block);
            close(fd);
            return FileReadResult::Failed;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    block[size] = '\0';
    out.data_ = block;
    out.size_ = size;
    return FileReadResult::Ok;
}

bool ReplaceFileContents(const std::string& path, std::initializer_list<std::string_view> pieces) {
    std::string folder = FolderOf(path);
    std::string temp;
    int fd = -1;
    // A name no other writer uses; O_EXCL never takes over an existing file.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof(name), ".qz-%ld-%u.tmp", static_cast<long>(getpid()),
                      g_tempCounter.fetch_add(1, std::memory_order_relaxed));
        temp = folder + name;
        fd = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        // Any error other than a name clash ends the attempt at once; only EEXIST moves on to the
        // next counter value.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = true;
    for (std::string_view piece : pieces) {
        if (!WriteAll(fd, piece.data(), piece.size())) {
            ok = false;
            break;
        }
    }
    // The data reaches the disk before the rename makes it visible, so the new name never points
    // at partial content.
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        // On failure only the temporary file is removed, because path itself was never touched.
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

std::string_view CutToByteLimit(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[cut] is the first byte dropped. With limit 4 and "abcé" (é is two bytes), text[4] is
    // é's continuation byte, so cut backs off to 3 and "abc" is kept.
    std::size_t cut = limit;
    // Back off over continuation bytes so that the character they belong to goes as a whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}
