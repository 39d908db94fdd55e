// The state of the stream ring buffer, shared by the download thread (writer), the demultiplexer's
// reads (reader) and the player. Every field is atomic: writer and reader share no lock. One record
// per playback, inside its StreamSession.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Event.h"
#include "stream/RingSignal.h"

// How far the download of the current stream got. Written by the download thread (and by sources
// whose data is all at hand); the player reads it to start and to tell an early end from a finished
// stream.
enum DownloadState : int32_t {
    DOWNLOAD_PRELOADING = 0,  // fewer than INITIAL_PRELOAD bytes so far
    DOWNLOAD_PRELOADED = 1,   // the preload arrived (or the ring filled); still downloading, or
                              // stopped right after a receive or while waiting for room
    DOWNLOAD_FINISHED = 2,    // no more bytes will come: the whole stream, or the download ended
                              // (also a stop seen after the pacing pause)
};

enum LiveLink : int32_t { LIVE_LINK_UP = 0, LIVE_LINK_RECONNECTING = 1, LIVE_LINK_ENDED = 2 };

struct StreamBuffer {
    // PLAYER_BUFFER_SIZE + STREAM_SPILL_SIZE bytes owned by the session, or null without a ring.
    std::atomic<uint8_t*> bufferMemory{nullptr};
    std::atomic<const uint8_t*> consumedPos{nullptr};
    std::atomic<uint64_t> bytesDownloaded{0};
    // StreamProgress: expected length of the stream and bytes delivered to the demultiplexer.
    // 64-bit: streams of 4 GiB and more play to their end.
    std::atomic<uint64_t> streamLength{0};
    std::atomic<uint64_t> parserPosition{0};
    std::atomic<int32_t> downloadState{DOWNLOAD_PRELOADING};  // a DownloadState
    // Nonzero: the download ended before the announced length because the connection was lost and
    // could not be resumed (never on a stop). Written by the download thread before it sets
    // DOWNLOAD_FINISHED; 0 at open.
    std::atomic<int32_t> downloadTruncated{0};
    // The HTTP status of the first answer to the stream's request, so that a refusal can be told
    // in the server's own terms; 0 before an answer came (and for local sources).
    std::atomic<int32_t> answerStatus{0};
    // Nonzero: a live stream (no announced end; it plays until the server ends it). Set by the
    // source at open, before the download starts; 0 for files.
    std::atomic<int32_t> liveStream{0};
    // A live stream's connection: LIVE_LINK_UP, or, after it ended or went silent, reconnecting
    // (see the download thread), or over once the reconnect window passed. With the tries made.
    std::atomic<int32_t> liveLink{0};
    std::atomic<uint32_t> reconnects{0};
    // Nonzero once the player queued a coded frame of the stream as live (its metadata, which
    // comes first, gave no duration): only then does a lost connection count as a live one.
    std::atomic<int32_t> liveConfirmed{0};
    // The playback's stop token: nonzero asks the source's opening, the download thread, the
    // reads and the player to give up. Raised by the player, the source's Close and whoever stops
    // the playback (any thread).
    std::atomic<int32_t> stopRequested{0};
    Event readEvent{Event::ManualReset};
    std::atomic<int32_t> playingFlag{0};
    std::atomic<int32_t> underrunFlag{0};
    std::atomic<int> playerThread{0};  // kernel thread id of the playback thread, 0 if none
    // Ring size S (PLAYER_BUFFER_SIZE at allocation); one lap holds S - 1 stream bytes.
    std::atomic<uint32_t> ringSize{0};
    // Stream offset of the next byte to deliver (written by reads and skips only): with
    // bytesDownloaded it tells how many bytes lie ahead of the reader and, with consumedPos, how
    // far the writer may go.
    std::atomic<uint64_t> readOffset{0};
    // Progress of either side (bytes published, room released, stream end) for the other's waits.
    RingSignal progress;
    // consumedPos at the last room wake-up (player side only; null: none yet for this stream).
    std::atomic<const uint8_t*> consumedAtWake{nullptr};
};

// Room behind the ring for the start-of-lap part of a block that crosses the ring's end: the
// largest block a read delivers (the largest tag body the demultiplexer reads).
constexpr uint32_t STREAM_SPILL_SIZE = 4 * 1024 * 1024;
