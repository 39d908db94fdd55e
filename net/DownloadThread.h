// The stream download thread and the reads of a session's stream ring. One writer (the download
// thread) and one reader (the playback thread, through the network source's Read and Skip) share
// the ring without a lock; the player's consumedPos keeps the writer off data still in use.
//
// Ring layout: the first S bytes of bufferMemory (S = ringSize); stream byte x lies at
// bufferMemory + x mod (S - 1). The byte at bufferMemory + S - 1 and the spill area behind it
// receive the start-of-lap part of a block that crosses the end, so that every delivered block is
// contiguous.
#pragma once

#include <atomic>
#include <cstdint>

#include "net/StreamConnection.h"

class HttpClient;
class IStreamParser;
class StreamSession;

// The connection the thread reads the body from: the network source's own connection, which can
// ask for the rest of a body, or else a plain socket (with the body bytes that arrived with the
// response head) or HTTP client, which cannot. None is owned; each stays open until the thread
// ended.
struct DownloadTransport {
    uint64_t contentLength = 0;
    // False when the server announced no length: the body then ends with the connection.
    bool lengthAnnounced = true;
    // A live stream: no byte preload (at a live stream's rate it could take minutes); the player's
    // own start rule decides when it plays.
    bool live = false;
    IBodyConnection* connection = nullptr;
    int socket = -1;  // >= 0: socket transport (when there is no connection)
    const uint8_t* leftover = nullptr;
    uint32_t leftoverCount = 0;
    HttpClient* client = nullptr;  // used when there is neither connection nor socket
    // Bytes the connection sends before the first one to store (a server that answered a Range
    // with the whole body); they are received and dropped.
    uint64_t repeated = 0;
    // Set by a seek (any thread): the stream byte up to which the download runs unpaced again, as
    // before a start's preload. Null or 0: none. Outlives the thread.
    const std::atomic<uint64_t>* unpacedUntil = nullptr;
};

// Prepares the session's stream buffer for a download that goes on at stream byte `position` of
// `streamLength` (a seek): reader, writer and parser there, nothing held by the player, the stop
// token clear. Call before the thread starts.
void RebaseStreamState(StreamSession& session, uint64_t streamLength, uint64_t position);
// Prepares the session's stream buffer for a new download of `streamLength` bytes: read position
// at the stream start, counters, flags (the stop token too) and consumedPos cleared, readEvent not
// signalled. Call before the thread starts.
void ResetStreamState(StreamSession& session, uint64_t streamLength);

// How many times in a row a lost connection is resumed before the stream ends early.
constexpr int STREAM_MAX_RESUMES = 3;

// The thread procedure: stores the body in the session's ring until all announced bytes are there,
// the connection is lost for good (streamLength then becomes the bytes stored), the ring is
// missing, or stopRequested.
//
// A connection is lost when the server ends the body before the announced length, a client read
// fails, LOOP_TCP_NO_OF_TIMES + 1 socket receives in a row fail, or it stalls: less than
// STREAM_STALL_BYTES arrive in StreamStallWindowMs(tuning) spent waiting for bytes. It is resumed
// (a Range request from the first missing byte) when ENABLE_STREAM_RESUME is set, the length was
// announced and the connection can: up to STREAM_MAX_RESUMES times in a row, n * resumePauseMs
// before the nth (the session's waits), the count starting again once a connection brought
// STREAM_STALL_BYTES new bytes (a trickle that stalls again does not). When that fails too, the
// stream ends early with downloadTruncated set. Without an announced length there is nothing to
// resume: a body the server ended is whole, while one lost by a failed receive, a stall or broken
// chunked framing ends truncated.
//
// Outcome in downloadState, downloadTruncated and streamLength:
// - DOWNLOAD_FINISHED when all announced bytes are stored, the body ended early or there is no
//   ring;
// - on stopRequested, the state of the point where the thread saw it: DOWNLOAD_PRELOADED right
//   after a receive, while resuming and inside a wait for room, DOWNLOAD_FINISHED after the pacing
//   pause; streamLength stays as announced and nothing counts as truncated. The player checks
//   stopRequested before it looks at the state, so a stopped stream is never taken for a finished
//   one.
// Pacing: back to back until INITIAL_PRELOAD bytes (or a full ring; a live stream: its first
// bytes), then INTERNET_READ_SLEEP ms or up to 1 ms on readEvent between reads; back to back again
// while fewer than *unpacedUntil bytes are stored (a seek's own preload). Returns 0.
int DownloadThread(StreamSession& session, DownloadTransport transport);

// Delivers `size` contiguous bytes from the read position to sink->ReceiveData(part, block, got,
// size, context), got = size, or 0 at the end of the stream or on stopRequested. Waits while the
// bytes are not there (raising underrunFlag while playingFlag is set). A block the ring can never
// hold (half a lap or more, or larger than the spill area) is refused with
// sink->SourceFailed(part, ERR_TOO_LARGE). A block that ends beyond what the writer may store
// while the player keeps its data (the player releases data on this, the reading thread) is not
// waited for: sink->SourceFailed(part, SOURCE_WAIT_FOR_ROOM), nothing delivered, the read position
// unchanged. Without a ring it returns without calling the sink.
// Returns 0.
int StreamRead(StreamSession& session, IStreamParser* sink, int part, uint32_t size, void* context);
// Advances the read position by n bytes (across the ring's end as well) without delivering them.
void StreamSkip(StreamSession& session, uint32_t n);
