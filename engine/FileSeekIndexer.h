// Indexes a local FLV file that carries no key-frame table: a thread of its own walks the tag heads
// from the first tag (reading 16 bytes per tag, never the bodies) and hands the key frames to the
// playback's SeekPoints, with the time of the last tag as the duration. The walk is bounded in
// time and stops at the first bad tag; what it found until then is kept.
//
// Threads: Start and the destructor on one thread; the walk on its own.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class SeekPoints;

// Longest time a walk may take.
constexpr int FILE_INDEX_MAX_MS = 3000;

class FileSeekIndexer {
  public:
    FileSeekIndexer() = default;
    // Cancels and waits for the walk.
    ~FileSeekIndexer();
    FileSeekIndexer(const FileSeekIndexer&) = delete;
    FileSeekIndexer& operator=(const FileSeekIndexer&) = delete;

    // Starts walking `path` into `points` (which outlives the indexer); false when the file cannot
    // be opened or the thread not started.
    bool Start(const std::string& path, SeekPoints& points);
    void Stop();

  private:
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

// The walk itself, on the calling thread (the thread's body; tests call it directly).
void IndexFlvFile(int file, SeekPoints& points, const std::atomic<bool>* cancel, int maxMs);
