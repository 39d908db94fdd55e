#include "engine/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "stream/PlayerError.h"
#include "stream/StreamSession.h"

namespace {

// Room for several seconds of queued samples at the bit rates this player meets.
constexpr std::size_t kInitialWindow = 2 * 1024 * 1024;

// Reads up to n bytes at `offset`; fewer when the file ends there (or shrank) or a read fails.
uint32_t ReadAt(int file, uint8_t* target, uint32_t n, uint64_t offset) {
    uint32_t got = 0;
    while (got < n) {
        const ssize_t r = pread(file, target + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<uint32_t>(r);
    }
    return got;
}

}  // namespace

CFileSource::CFileSource(StreamSession& session) : session_(session) {}

CFileSource::~CFileSource() { Close(); }

int CFileSource::Open(const char* path) {
    Close();
    if (!path) return 1;
    // O_NONBLOCK: opening a FIFO must not wait for a writer (it is refused below).
    UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid()) return 1;
    struct stat info {};
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
    // Too short for an FLV file header: it could only end at once, as if it had played.
    if (info.st_size < static_cast<off_t>(FLV_FILE_HEADER_SIZE)) return ERR_NOT_FLV;
    file_ = std::move(file);
    size_ = static_cast<uint64_t>(info.st_size);
    position_ = 0;
    session_.SetStreamCompleteState(size_);
    return 0;
}

void CFileSource::Close() {
    file_.Reset();
    size_ = 0;
    position_ = 0;
    inUse_.clear();
    retired_.clear();
    window_.reset();
    capacity_ = 0;
}

int CFileSource::Read(int part, uint8_t* /*buffer*/, uint32_t size, void* context) {
    const uint8_t* block = nullptr;
    uint32_t got = 0;
    const uint64_t left = size_ - position_;
    const uint32_t want = left < size ? static_cast<uint32_t>(left) : size;
    if (file_.Valid() && want > 0) {
        if (uint8_t* target = Place(want)) {
            got = ReadAt(file_.Get(), target, want, position_);
            if (got > 0) {
                inUse_.push_back({target, got});
                block = target;
            }
        }
    }
    position_ += got;
    if (sink) sink->ReceiveData(part, block, got, size, context);
    return 0;
}

void CFileSource::Skip(uint32_t n) {
    const uint64_t left = size_ - position_;
    position_ += left < n ? left : n;
}

int CFileSource::SeekTo(uint64_t position) {
    if (!file_.Valid()) return ERR_NO_SOURCE;
    position_ = position < size_ ? position : size_;
    session_.buffer.parserPosition.store(position_);
    // The player flushed everything it held before asking: the whole window is free again.
    inUse_.clear();
    return 0;
}

uint32_t CFileSource::PeekAt(uint64_t position, uint8_t* out, uint32_t n) {
    if (!file_.Valid() || position >= size_) return 0;
    const uint64_t left = size_ - position;
    return ReadAt(file_.Get(), out, left < n ? static_cast<uint32_t>(left) : n, position);
}

// The player consumes its samples in stream order and marks the one it is at with consumedPos:
// every block before the one holding it is free again. A mark outside the window (nothing
// consumed yet, or a block of an outgrown window) frees nothing.
void CFileSource::ReleaseConsumed() {
    const uint8_t* const consumed = session_.buffer.consumedPos.load(std::memory_order_acquire);
    if (!consumed) return;
    for (std::size_t i = 0; i < inUse_.size(); ++i) {
        const Block& b = inUse_[i];
        if (consumed >= b.data && consumed < b.data + b.size) {
            inUse_.erase(inUse_.begin(), inUse_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

uint8_t* CFileSource::Place(uint32_t n) {
    ReleaseConsumed();
    if (!window_ || capacity_ < n) return Grow(n) ? window_.get() : nullptr;
    uint8_t* const start = window_.get();
    uint8_t* const end = start + capacity_;
    if (inUse_.empty()) return start;
    const uint8_t* const front = inUse_.front().data;
    uint8_t* const next = inUse_.back().data + inUse_.back().size;
    if (next > front) {
        // In use: [front, next). After it, or else from the start up to front.
        if (n <= static_cast<std::size_t>(end - next)) return next;
        if (n <= static_cast<std::size_t>(front - start)) return start;
    } else if (n <= static_cast<std::size_t>(front - next)) {
        // In use: [front, end) and [start, next).
        return next;
    }
    return Grow(n) ? window_.get() : nullptr;
}

bool CFileSource::Grow(uint32_t n) {
    const std::size_t capacity = std::max({kInitialWindow, 2 * capacity_, std::size_t{n}});
    Memory bigger(static_cast<uint8_t*>(std::malloc(capacity)));
    if (!bigger) return false;
    if (window_ && !inUse_.empty()) retired_.push_back(std::move(window_));
    inUse_.clear();
    window_ = std::move(bigger);
    capacity_ = capacity;
    return true;
}
