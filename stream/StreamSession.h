// What the engine and the network source share for one playback: the stream ring with its signal
// and stop token, the bounds of the ring's waits, and the tuning values in force (a copy made when
// the session starts). Passed by reference to the source, the download thread, the demultiplexer
// and the player; it outlives all of them.
//
// Threads: made and given its ring on one thread before any other uses it; the buffer's fields
// are atomics shared as StreamBuffer says; `waits` are set before the threads start.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "stream/FlvMetadata.h"
#include "stream/StreamBuffer.h"
#include "stream/TuningConfig.h"

// Upper bounds of the waits of the writer and the reader, in milliseconds. A wait ends early when
// the other side makes progress (bytes published, room released, the stream's end) and on
// stopRequested. Tests shorten them; the application keeps the defaults.
struct StreamWaits {
    int receiveRetryMs = 50;   // after a failed socket receive
    int resumePauseMs = 500;   // before the nth resume in a row, n times this
    int fullRingMs = 5000;     // writer, ring full, chunk before the ring's end
    int fullRingWrapMs = 500;  // writer, ring full, chunk crossing the ring's end
    int readWaitMs = 500;      // reader, block before the ring's end not yet there
    int readWaitWrapMs = 100;  // reader, block across the ring's end not yet there
};

// Stream offset of the player's consumedPos in a ring of `lap` stream bytes at `ring`. The player
// lags the reader by less than one lap (the writer never gets a lap ahead of it), so the pointer's
// place in the ring and the reader's offset fix its lap. Null (nothing consumed yet) is the stream
// start.
uint64_t StreamConsumedOffset(const StreamBuffer& sb, const uint8_t* ring, uint64_t lap);
// The stream offset the writer may fill up to: one lap beyond the player's data, less one byte.
uint64_t StreamWriteLimit(const StreamBuffer& sb, const uint8_t* ring, uint64_t lap);
// True while a download runs into the ring and has filled it up to the write limit: nothing more
// arrives until the player consumes (any thread).
bool StreamRingFull(const StreamBuffer& sb);

class StreamSession {
  public:
    // Copies `tuning`; the session has no ring until AllocateRing.
    explicit StreamSession(const Tuning& tuning);
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    // Allocates the ring of PLAYER_BUFFER_SIZE + STREAM_SPILL_SIZE zeroed bytes, owned by the
    // session. False when the size is not positive or the memory could not be had (the session
    // then has no ring). Call before any thread uses the session.
    bool AllocateRing();
    // Replaces the ring by a larger one of `size` + STREAM_SPILL_SIZE zeroed bytes, for the
    // download thread that sizes it from the stream's head. Only while no byte of the stream was
    // published (bytesDownloaded 0): nothing may point into the old ring, which is freed. The
    // new ring and size are stored before the first byte is published, so a reader that saw
    // the bytes sees the ring that holds them. False (the ring stays) when `size` is not larger
    // or the memory could not be had.
    bool GrowRing(uint32_t size);
    // The state a finished download leaves: length = `length`, parser position 0, download
    // finished, stop flag clear. Used by sources whose whole data is at hand (local files).
    void SetStreamCompleteState(uint64_t length);
    // The player is done with everything before `data`: stores consumedPos and wakes a writer
    // waiting for room once a worthwhile amount was released (the writer re-checks on its own
    // every 10 ms, so small releases are not lost, only not worth a wake-up per packet).
    void SetConsumedPos(const uint8_t* data);
    // The stream's metadata as the demultiplexer read it (playback thread), for whoever plays,
    // seeks or reports the stream (any thread). Nullopt until a metadata tag was read.
    void SetMetadata(const FlvMetadata& metadata);
    std::optional<FlvMetadata> Metadata() const;

    const Tuning tuning;
    StreamBuffer buffer;
    StreamWaits waits;

  private:
    struct FreeMemory {
        void operator()(uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<uint8_t, FreeMemory> memory_;
    mutable std::mutex metadataLock_;
    std::optional<FlvMetadata> metadata_;
};
