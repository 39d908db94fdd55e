// Captures the sound a player writes into a FIFO (SDL's disk audio driver with SDL_DISKAUDIOFILE
// set to the FIFO's path), stamping each read with the realtime clock: the clock of the frame
// writer's file times, so flashes and beeps can be compared. The disk driver writes one device
// buffer and then waits that buffer's duration, so a chunk arrives when the device starts
// "playing" it, give or take one buffer.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/SyncMarks.h"

class PcmFifoCapture {
  public:
    // Makes the FIFO at `path` (replacing a file there) and starts reading it.
    explicit PcmFifoCapture(std::string path);
    ~PcmFifoCapture();
    PcmFifoCapture(const PcmFifoCapture&) = delete;
    PcmFifoCapture& operator=(const PcmFifoCapture&) = delete;

    const std::string& Path() const { return path_; }
    // False when the FIFO could not be made.
    bool Ok() const { return ok_; }
    // True while the FIFO is drained and the last writer closed it; a writer may open it again.
    bool Ended() const { return ended_.load(); }
    // The chunks so far: 16-bit samples, split anywhere the writer split them (an odd byte waits
    // for the next read).
    std::vector<TimedPcmChunk> Chunks() const;

  private:
    void Read(int fd);

    std::string path_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::vector<TimedPcmChunk> chunks_;  // guarded by mutex_
    std::thread reader_;
};
