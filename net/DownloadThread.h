// The stream download thread and the reads of the stream ring (g_streamBuffer). One writer (the
// download thread) and one reader (the playback thread, through the network source's Read and Skip)
// share the ring without a lock; the player's consumedPos keeps the writer off data still in use.
//
// Ring layout: the first S bytes of bufferMemory (S = ringSize); stream byte x lies at
// ringStart + x mod (S - 1). The byte at ringStart + S - 1 and the spill area behind it receive the
// start-of-lap part of a block that crosses the end, so that every delivered block is contiguous.
#pragma once

#include <cstdint>

class HttpClient;
class IStreamParser;

// The connection the thread reads the body from: a socket (with the body bytes that arrived with
// the response head) or an HTTP client. Neither is owned; both stay open until the thread ended.
struct DownloadTransport {
    uint32_t contentLength = 0;
    int socket = -1;  // >= 0: socket transport
    const uint8_t* leftover = nullptr;
    uint32_t leftoverCount = 0;
    HttpClient* client = nullptr;  // used when socket < 0
};

// Upper bounds of the waits of the writer and the reader, in milliseconds. A wait ends early when
// the other side makes progress (bytes published, room released, the stream's end) and on
// stopRequested. Tests shorten them; the application keeps the defaults.
struct StreamWaits {
    int receiveRetryMs = 50;   // after a failed socket receive
    int fullRingMs = 5000;     // writer, ring full, chunk before the ring's end
    int fullRingWrapMs = 500;  // writer, ring full, chunk crossing the ring's end
    int readWaitMs = 500;      // reader, block before the ring's end not yet there
    int readWaitWrapMs = 100;  // reader, block across the ring's end not yet there
};
extern StreamWaits g_streamWaits;

// Prepares g_streamBuffer for a new download of `streamLength` bytes: positions at the ring start,
// counters, flags and consumedPos cleared, readEvent not signalled. Call before the thread starts.
void ResetStreamState(uint32_t streamLength);

// The thread procedure: stores the body in the ring until all announced bytes are there, the server
// ends or fails (streamLength then becomes the bytes stored), the ring is missing, or
// stopRequested. Its outcome is downloadState and streamLength:
// - DOWNLOAD_FINISHED when all announced bytes are stored, the body ended early or there is no
// ring;
// - on stopRequested, the state of the point where the thread saw it: DOWNLOAD_PRELOADED right
//   after a receive and inside a wait for room, DOWNLOAD_FINISHED after the pacing pause. The
//   player checks stopRequested before it looks at the state, so a stopped stream is never taken
//   for a finished one.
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
