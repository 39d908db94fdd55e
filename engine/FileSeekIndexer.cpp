/*
 * Walks an FLV file's tag heads on a worker thread and stores the key frames it finds in a
 * SeekPoints. Start opens the file, marks indexing begun and moves the descriptor into the thread,
 * which runs IndexFlvFile. Stop sets the cancel flag handed to the walk and joins. Every path
 * through IndexFlvFile ends in SetIndex.
 */
#include "engine/FileSeekIndexer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/SeekPoints.h"
#include "platform/posix/UniqueFd.h"
#include "stream/FlvTagWalk.h"
#include "stream/PipelineInterfaces.h"

namespace {

// Loops until n bytes are read, retrying after EINTR; a short count means end of file or a failed
// read.
std::size_t ReadAt(int file, uint8_t* out, std::size_t n, uint64_t position) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(file, out + got, n - got, static_cast<off_t>(position + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

}  // namespace

void IndexFlvFile(int file, SeekPoints& points, const std::atomic<bool>* cancel, int maxMs) {
    struct stat info {};
    if (fstat(file, &info) != 0) {
        points.SetIndex(KeyFrameIndex(), false);
        return;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    uint8_t header[FLV_FILE_HEADER_SIZE];
    if (ReadAt(file, header, sizeof header, 0) != sizeof header || header[0] != 'F' ||
        header[1] != 'L' || header[2] != 'V') {
        points.SetIndex(KeyFrameIndex(), false);
        return;
    }
    // Bytes 5 to 8 hold the big-endian header size; the first tag head follows the header and the
    // previous-size field.
    const uint64_t headerSize =
        (uint64_t{header[5]} << 24) | (header[6] << 16) | (header[7] << 8) | header[8];
    FlvTagWalkLimits limits;
    limits.end = size;
    limits.maxMs = maxMs;
    limits.cancel = cancel;
    KeyFrameIndex index;
    const FlvTagWalkResult walked =
        WalkFlvKeyFrames([file](uint64_t position, uint8_t* out,
                                std::size_t n) { return ReadAt(file, out, n, position); },
                         headerSize + FLV_PREVIOUS_SIZE_BYTES, limits, &index);
    // Only a complete walk that saw a tag sets the duration; an incomplete index is still stored,
    // flagged as incomplete.
    if (walked.anyTag && walked.complete)
        points.SetDuration(walked.lastTagMs, DurationSource::LastTag);
    points.SetIndex(std::move(index), walked.complete);
}

FileSeekIndexer::~FileSeekIndexer() { Stop(); }

void FileSeekIndexer::Stop() {
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
}

bool FileSeekIndexer::Start(const std::string& path, SeekPoints& points) {
    // Joins any earlier walk before clearing cancel_, so the old thread still sees its cancel.
    Stop();
    cancel_.store(false);
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid()) return false;
    points.BeginIndexing();
    try {
        // The descriptor is moved into the lambda, so it lives as long as the thread.
        thread_ = std::thread([this, &points, fd = std::move(file)]() mutable {
            IndexFlvFile(fd.Get(), points, &cancel_, FILE_INDEX_MAX_MS);
        });
    } catch (const std::system_error&) {
        // A thread that never started must still end the indexing begun above.
        points.SetIndex(KeyFrameIndex(), false);
        return false;
    }
    return true;
}
