// The stream download thread and the reads of the stream ring (g_streamBuffer). One writer (the
// download thread) and one reader (the playback thread, through the network source's Read and Skip)
// share the ring without a lock; the player's consumedPos keeps the writer off data still in use.
//
// Ring layout: the first S bytes of bufferMemory (S = ringSize); stream byte x lies at
// ringStart + x mod (S - 1). The byte at ringStart + S - 1 and the spill area behind it receive the
// start-of-lap part of a block that crosses the end, so that every delivered block is contiguous.
#pragma once

#include <cstdint>

#include "net/StreamConnection.h"

class HttpClient;
class IStreamParser;

// The connection the thread reads the body from: the network source's own connection, which can
// ask for the rest of a body, or else a plain socket (with the body bytes that arrived with the
// response head) or HTTP client, which cannot. None is owned; each stays open until the thread
// ended.
struct DownloadTransport {
    uint32_t contentLength = 0;
    // False when the server announced no length: the body then ends with the connection.
    bool lengthAnnounced = true;
    IBodyConnection* connection = nullptr;
    int socket = -1;  // >= 0: socket transport (when there is no connection)
    const uint8_t* leftover = nullptr;
    uint32_t leftoverCount = 0;
    HttpClient* client = nullptr;  // used when there is neither connection nor socket
};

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
extern StreamWaits g_streamWaits;

// Prepares g_streamBuffer for a new download of `streamLength` bytes: positions at the ring start,
// counters, flags and consumedPos cleared, readEvent not signalled. Call before the thread starts.
void ResetStreamState(uint32_t streamLength);

// How many times in a row a lost connection is resumed before the stream ends early.
constexpr int STREAM_MAX_RESUMES = 3;

// The thread procedure: stores the body in the ring until all announced bytes are there, the
// connection is lost for good (streamLength then becomes the bytes stored), the ring is missing,
// or stopRequested.
//
// A connection is lost when the server ends the body before the announced length, a client read
// fails, LOOP_TCP_NO_OF_TIMES + 1 socket receives in a row fail, or it stalls: less than
// STREAM_STALL_BYTES arrive in StreamStallWindowMs() spent waiting for bytes. It is resumed (a
// Range request from the first missing byte) when ENABLE_STREAM_RESUME is set, the length was
// announced and the connection can: up to STREAM_MAX_RESUMES times in a row, n * resumePauseMs
// before the nth, the count starting again once a connection brought STREAM_STALL_BYTES new bytes
// (a trickle that stalls again does not). When that fails too, the stream ends early with
// downloadTruncated set.
//
// Outcome in downloadState, downloadTruncated and streamLength:
// - DOWNLOAD_FINISHED when all announced bytes are stored, the body ended early or there is no
//   ring;
// - on stopRequested, the state of the point where the thread saw it: DOWNLOAD_PRELOADED right
//   after a receive, while resuming and inside a wait for room, DOWNLOAD_FINISHED after the pacing
//   pause; streamLength stays as announced and nothing counts as truncated. The player checks
//   stopRequested before it looks at the state, so a stopped stream is never taken for a finished
//   one.
// Pacing: back to back until INITIAL_PRELOAD bytes (or a full ring), then INTERNET_READ_SLEEP ms or
// up to 1 ms on readEvent between reads. Returns 0.
int DownloadThread(DownloadTransport transport);

// Delivers `size` contiguous bytes from the read position to sink->ReceiveData(part, block, got,
// size, context), got = size, or 0 at the end of the stream or on stopRequested. Waits while the
// bytes are not there (raising underrunFlag while playingFlag is set). Without a ring it returns
// without calling the sink. Returns 0.
int StreamRead(IStreamParser* sink, int part, uint32_t size, void* context);
// Advances the read position by n bytes (across the ring's end as well) without delivering them.
void StreamSkip(uint32_t n);
