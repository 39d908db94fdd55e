#include "net/DownloadThread.h"

#include <cstring>
#include <vector>

#include "net/LiveReconnect.h"
#include "net/NetworkSource.h"
#include "platform/Thread.h"
#include "platform/Tick.h"
#include "stream/FlvTagWalk.h"
#include "stream/PipelineInterfaces.h"
#include "stream/StreamRingSize.h"
#include "stream/StreamSession.h"

namespace {

constexpr uint32_t kChunkSize = 65536;
constexpr int kSliceMs = 10;
constexpr uint32_t kMinRingSize = 4096;

bool Stopping(const StreamBuffer& sb) { return sb.stopRequested.load() != 0; }

// Sleeps `ms` in short slices; false as soon as stopRequested is seen.
bool SleepUnlessStopped(const StreamBuffer& sb, int ms) {
    const uint32_t start = GetTickCountMs();
    for (;;) {
        if (Stopping(sb)) return false;
        const int elapsed = static_cast<int>(GetTickCountMs() - start);
        if (elapsed >= ms) return true;
        SleepMs(ms - elapsed < kSliceMs ? ms - elapsed : kSliceMs);
    }
}

// Where the next chunk can be received in place: the ring at the writer's position, when a whole
// chunk fits before the lap's end and in the room the player left. Otherwise null: the chunk goes
// through the chunk buffer and is copied in as room appears.
uint8_t* InPlaceTarget(const StreamBuffer& sb, uint32_t ringSize, uint32_t readSize) {
    uint8_t* const ring = sb.bufferMemory.load();
    if (!ring || ringSize < kMinRingSize) return nullptr;
    const uint64_t lap = ringSize - 1;
    const uint64_t written = sb.bytesDownloaded.load();
    if (written % lap + readSize > lap) return nullptr;
    if (written + readSize > StreamWriteLimit(sb, ring, lap)) return nullptr;
    return ring + written % lap;
}

// Makes `written` bytes visible to the reader. Waking it is left to the caller (see ReaderWake).
void PublishWriter(StreamBuffer& sb, uint64_t written) {
    sb.bytesDownloaded.store(written, std::memory_order_release);
}

// Wakes a waiting reader for published bytes. While the connection has more bytes ready, the
// wake-up waits for them (up to kWakeBatchBytes): a reader woken for every chunk costs a context
// switch per chunk, a large part of the work at high rates. Before anything that may block, Flush
// (the connection does so before it waits for the network).
class ReaderWake final : public IReceiveIdle {
  public:
    explicit ReaderWake(StreamBuffer& sb) : sb_(sb) {}
    void Published(uint64_t written) {
        pending_ = true;
        if (written - lastWake_ >= kWakeBatchBytes) Flush();
    }
    bool Pending() const override { return pending_; }
    void Flush() override {
        if (!pending_) return;
        pending_ = false;
        lastWake_ = sb_.bytesDownloaded.load();
        sb_.progress.Notify();
    }

  private:
    static constexpr uint64_t kWakeBatchBytes = 256 * 1024;
    StreamBuffer& sb_;
    bool pending_ = false;
    uint64_t lastWake_ = 0;
};

// Playback may start; the player waits for this.
void MarkPreloaded(StreamBuffer& sb) {
    sb.downloadState.store(DOWNLOAD_PRELOADED);
    sb.progress.Notify();
}

}  // namespace

void ResetStreamState(StreamSession& session, uint64_t streamLength) {
    StreamBuffer& sb = session.buffer;
    sb.readOffset.store(0);
    sb.consumedPos.store(nullptr);
    sb.consumedAtWake.store(nullptr);
    sb.bytesDownloaded.store(0);
    sb.streamLength.store(streamLength);
    sb.parserPosition.store(0);
    sb.downloadState.store(DOWNLOAD_PRELOADING);
    sb.downloadTruncated.store(0);
    sb.liveStream.store(0);
    sb.liveLink.store(LIVE_LINK_UP);
    sb.reconnects.store(0);
    sb.liveConfirmed.store(0);
    sb.stopRequested.store(0);
    sb.playingFlag.store(0);
    sb.underrunFlag.store(0);
    sb.readEvent.Reset();
}

void RebaseStreamState(StreamSession& session, uint64_t streamLength, uint64_t position) {
    ResetStreamState(session, streamLength);
    StreamBuffer& sb = session.buffer;
    sb.readOffset.store(position);
    sb.bytesDownloaded.store(position);
    sb.parserPosition.store(position);
    // The player holds nothing: its mark is the reader's place, so the writer has a whole lap.
    uint8_t* const ring = sb.bufferMemory.load();
    const uint32_t size = sb.ringSize.load();
    if (ring && size > 1) sb.consumedPos.store(ring + position % (size - 1));
}

namespace {

// One run of the download thread: a short loop over the steps below. Each step carries out one rule
// of the download; the state it leaves is what the player reads.
class Downloader {
  public:
    Downloader(StreamSession& session, const DownloadTransport& transport, IBodyConnection& body)
        : session_(session),
          sb_(session.buffer),
          tuning_(session.tuning),
          waits_(session.waits),
          body_(body),
          contentLength_(transport.contentLength),
          lengthAnnounced_(transport.lengthAnnounced),
          live_(transport.live),
          ringSize_(sb_.ringSize.load()),
          readSize_(ReadSize(tuning_.values, ringSize_)),
          wake_(sb_) {
        repeated_ = transport.repeated;
        unpacedUntil_ = transport.unpacedUntil;
    }

    void Run() {
        if (AllStored()) return Finish();
        // The stream's head is stored like any chunk, after the ring was sized from it; a
        // connection lost while it came is handled as the loop below would.
        Got first = ReadStreamHead();
        if (!head_.empty()) {
            if (Stopping(sb_)) return EndOnStop(DOWNLOAD_PRELOADED);
            if (!RingReady()) return Finish();
            if (!StoreBytes(head_.data(), static_cast<long>(head_.size())))
                return EndOnStop(DOWNLOAD_PRELOADED);
            std::vector<uint8_t>().swap(head_);
            MarkPreloadOnceReached();
            if (AllStored()) return Finish();
        }
        for (;;) {
            long n = 0;
            const Got got = first == Got::Lost ? Got::Lost : GetChunk(&n);
            first = Got::Bytes;
            switch (got) {
                case Got::Bytes:
                    break;
                case Got::Again:
                    if (AllStored()) return Finish();
                    continue;
                case Got::Lost:
                    if (Stopping(sb_)) return EndOnStop(DOWNLOAD_PRELOADED);
                    if (Resume() || ReconnectLive()) continue;
                    if (Stopping(sb_)) return EndOnStop(DOWNLOAD_PRELOADED);
                    return EndEarly();
            }
            if (Stopping(sb_)) return EndOnStop(DOWNLOAD_PRELOADED);
            if (!RingReady()) return Finish();  // nothing to fill
            if (!StoreChunk(n)) return EndOnStop(DOWNLOAD_PRELOADED);
            MarkPreloadOnceReached();
            if (!PaceAfterPreload()) return EndOnStop(DOWNLOAD_FINISHED);
            if (AllStored()) return Finish();
        }
    }

  private:
    enum class Got { Bytes, Again, Lost };

    // Bytes per receive: INTERNET_BUFFER_READ_SIZE, at most the chunk buffer and at most half a
    // lap (a larger chunk could never fit beside the reader's data).
    static uint32_t ReadSize(const TuningConfig& tuning, uint32_t ringSize) {
        uint32_t size = tuning.INTERNET_BUFFER_READ_SIZE <= 0
                            ? 1
                            : static_cast<uint32_t>(tuning.INTERNET_BUFFER_READ_SIZE);
        if (size > kChunkSize) size = kChunkSize;
        if (ringSize >= kMinRingSize && size > (ringSize - 1) / 2) size = (ringSize - 1) / 2;
        return size;
    }

    // Gets the next chunk of at most readSize_ bytes (the ones that came with the response head
    // first), straight into the ring when a whole chunk fits there. Bytes that a reopened
    // connection sends again are dropped. A failed socket receive is retried after a pause up to
    // LOOP_TCP_NO_OF_TIMES times in a row; a failed client read, a body that ends before the
    // announced length and a stall lose the connection.
    Got GetChunk(long* n) {
        if (Stalled()) {
            lastFailed_ = true;
            stalled_ = true;
            return Got::Lost;
        }
        stalled_ = false;
        const bool skipping = repeated_ > 0;
        inPlace_ = skipping || holdingHead_ ? nullptr : InPlaceTarget(sb_, ringSize_, readSize_);
        uint8_t* const target = inPlace_ ? inPlace_ : chunk_;
        const uint32_t size =
            skipping && repeated_ < readSize_ ? static_cast<uint32_t>(repeated_) : readSize_;
        const uint32_t start = GetTickCountMs();
        *n = body_.Receive(target, size, wake_);
        NoteReceive(*n, GetTickCountMs() - start);
        lastFailed_ = *n < 0;
        if (*n == 0) return Got::Lost;
        if (*n < 0) {
            if (!body_.SocketTransport() || body_.Broken() ||
                ++failedReceives_ > tuning_.values.LOOP_TCP_NO_OF_TIMES)
                return Got::Lost;
            SleepUnlessStopped(sb_, waits_.receiveRetryMs);
            return Got::Again;
        }
        failedReceives_ = 0;
        if (skipping) {
            repeated_ -= static_cast<uint64_t>(*n);
            return Got::Again;
        }
        return Got::Bytes;
    }

    // The stall rule counts only the time spent waiting for bytes: a full ring or the pacing
    // pause is no silence of the server.
    void NoteReceive(long n, uint32_t waitedMs) {
        quietMs_ += waitedMs;
        if (n > 0) quietBytes_ += static_cast<uint64_t>(n);
        if (quietBytes_ >= STREAM_STALL_BYTES) {
            quietBytes_ = 0;
            quietMs_ = 0;
        }
    }
    bool Stalled() const {
        // A live server without a publisher may answer and then send nothing: a shorter silence
        // ends its connection.
        const int32_t liveWindow = tuning_.extras.LIVE_STALL_TIMEOUT;
        const int32_t window =
            LiveNow() && liveWindow > 0 ? liveWindow : StreamStallWindowMs(tuning_.values);
        return quietMs_ >= static_cast<uint64_t>(window);
    }

    // Live as the player knows it now: a chunked body whose metadata gave a duration is a file.
    bool LiveNow() const { return sb_.liveStream.load() != 0; }

    // A live connection that ended or went silent is asked for again (see LiveReconnectPlan); the
    // new body's FLV header is dropped, so its tags follow the old ones in the ring and the player
    // meets them as a new timeline. False when the window passed (the stream is over) or a stop
    // came.
    bool ReconnectLive() {
        // A body the player has not taken for live yet (it may be a file served chunked whose
        // metadata was not read) is asked for again only when it went silent; malformed framing
        // is never mended by asking again.
        const bool confirmed = sb_.liveConfirmed.load() != 0;
        if (!LiveNow() || !body_.CanReopen() || body_.Malformed() || !(confirmed || stalled_))
            return false;
        wake_.Flush();
        sb_.liveLink.store(LIVE_LINK_RECONNECTING);
        // A server that answers and then stays silent does not restart the window: only a
        // connection that brought a stall's worth of bytes does.
        if (!reconnecting_) {
            reconnecting_ = true;
            lostTick_ = GetTickCountMs();
            plan_ = LiveReconnectPlan(tuning_.extras.LIVE_RECONNECT_WINDOW);
        }
        uint32_t pause = 0;
        while (plan_.NextPause(GetTickCountMs() - lostTick_, &pause)) {
            if (!SleepUnlessStopped(sb_, static_cast<int>(pause))) return false;
            sb_.reconnects.fetch_add(1);
            if (body_.Reconnect() == 0) {
                repeated_ = FLV_FILE_HEADER_SIZE + FLV_PREVIOUS_SIZE_BYTES;
                freshBytes_ = 0;
                failedReceives_ = 0;
                quietMs_ = 0;
                quietBytes_ = 0;
                sb_.liveLink.store(LIVE_LINK_UP);
                return true;
            }
            if (Stopping(sb_)) return false;
        }
        sb_.liveLink.store(LIVE_LINK_ENDED);
        return false;
    }

    // Asks for the rest of the body after a lost connection ("Range: bytes=N-", N the first
    // missing byte), up to STREAM_MAX_RESUMES times in a row with a growing pause. False when
    // resuming is off, the connection cannot (or the length is unknown, so the loss is the end),
    // every attempt failed, or a stop came.
    bool Resume() {
        if (tuning_.extras.ENABLE_STREAM_RESUME == 0 || !lengthAnnounced_ || !body_.CanReopen())
            return false;
        wake_.Flush();
        while (resumesInARow_ < STREAM_MAX_RESUMES) {
            ++resumesInARow_;
            if (!SleepUnlessStopped(sb_, waits_.resumePauseMs * resumesInARow_)) return false;
            uint64_t repeated = 0;
            if (body_.Reopen(sb_.bytesDownloaded.load(), contentLength_, &repeated) == 0) {
                repeated_ = repeated;
                freshBytes_ = 0;
                failedReceives_ = 0;
                quietMs_ = 0;
                quietBytes_ = 0;
                return true;
            }
            if (Stopping(sb_)) return false;
        }
        return false;
    }

    // Receives the stream's first bytes into head_, unpublished, until they tell the ring's size
    // (RingSizeFromStreamHead), and gives the session the larger ring they ask for. Nothing of
    // the stream has reached the reader meanwhile, so the ring can be replaced. Returns Got::Lost
    // when the connection was lost on the way, else Got::Bytes.
    Got ReadStreamHead() {
        if (!sb_.bufferMemory.load() || ringSize_ < kMinRingSize) return Got::Bytes;
        // A download resumed or moved by a seek starts inside the stream: its head was seen.
        if (sb_.bytesDownloaded.load() != 0) return Got::Bytes;
        holdingHead_ = true;
        Got result = Got::Bytes;
        for (;;) {
            long n = 0;
            const Got got = GetChunk(&n);
            if (got == Got::Again) continue;
            if (got == Got::Lost) {
                result = Got::Lost;
                break;
            }
            const uint64_t left = contentLength_ - head_.size();
            if (static_cast<uint64_t>(n) > left) n = static_cast<long>(left);
            head_.insert(head_.end(), chunk_, chunk_ + n);
            const StreamHeadVerdict verdict =
                RingSizeFromStreamHead(head_.data(), head_.size(), ringSize_);
            if (verdict.decided) {
                if (verdict.ringSize > ringSize_ && session_.GrowRing(verdict.ringSize)) {
                    ringSize_ = sb_.ringSize.load();
                    readSize_ = ReadSize(tuning_.values, ringSize_);
                }
                break;
            }
            if (head_.size() >= contentLength_ || head_.size() >= STREAM_HEAD_MAX_BYTES ||
                Stopping(sb_))
                break;
        }
        holdingHead_ = false;
        return result;
    }

    bool RingReady() {
        ring_ = sb_.bufferMemory.load();
        return ring_ && ringSize_ >= kMinRingSize;
    }

    // Stores a chunk of n bytes after the ones already there, keeping off what the player still
    // needs (the stream bytes from its consumedPos on): what fits is stored and published at once,
    // the rest waits for room. Never stores more than announced. A connection that brought a
    // stall's worth of new bytes ends a run of resumes. False when a stop ended a wait for room.
    bool StoreChunk(long n) {
        if (inPlace_) {
            uint64_t written = sb_.bytesDownloaded.load();
            if (written + static_cast<uint64_t>(n) > contentLength_)
                n = static_cast<long>(contentLength_ - written);
            NoteFreshBytes(n);
            written += static_cast<uint64_t>(n);
            PublishWriter(sb_, written);
            wake_.Published(written);
            return true;
        }
        return StoreBytes(chunk_, n);
    }

    void NoteFreshBytes(long n) {
        freshBytes_ += static_cast<uint64_t>(n);
        if (freshBytes_ >= STREAM_STALL_BYTES) {
            resumesInARow_ = 0;
            reconnecting_ = false;
        }
    }

    // StoreChunk for bytes outside the ring.
    bool StoreBytes(const uint8_t* from, long n) {
        const uint64_t lap = ringSize_ - 1;
        uint64_t written = sb_.bytesDownloaded.load();
        if (written + static_cast<uint64_t>(n) > contentLength_)
            n = static_cast<long>(contentLength_ - written);
        NoteFreshBytes(n);
        const bool wraps = written % lap + static_cast<uint64_t>(n) > lap;
        uint64_t remaining = static_cast<uint64_t>(n);
        bool waited = false;
        while (remaining > 0) {
            const uint64_t limit = StreamWriteLimit(sb_, ring_, lap);
            if (written >= limit) {
                if (!WaitForRoom(written, lap, wraps, !waited)) return false;
                waited = true;
                continue;
            }
            const uint64_t k = remaining < limit - written ? remaining : limit - written;
            const uint64_t inLap = written % lap;
            const uint64_t first = k < lap - inLap ? k : lap - inLap;
            std::memcpy(ring_ + inLap, from, first);
            std::memcpy(ring_, from + first, k - first);
            from += k;
            remaining -= k;
            written += k;
            PublishWriter(sb_, written);
            wake_.Published(written);
        }
        return true;
    }

    // The ring is full: waits until the player releases room (at most the full-ring bound). A
    // full ring holds all the preload it can, so the first wait lets playback start; a player that
    // released nothing for a whole wait before the ring's end gets its priority back. False on a
    // stop.
    bool WaitForRoom(uint64_t written, uint64_t lap, bool wraps, bool firstWait) {
        if (firstWait && sb_.downloadState.load() == DOWNLOAD_PRELOADING) MarkPreloaded(sb_);
        wake_.Flush();
        const bool room = sb_.progress.WaitFor(
            wraps ? waits_.fullRingWrapMs : waits_.fullRingMs,
            [&] { return written < StreamWriteLimit(sb_, ring_, lap); },
            [&] { return Stopping(sb_); });
        if (Stopping(sb_)) return false;
        if (!wraps && !room)
            SetThreadPriorityLevel(sb_.playerThread.load(), tuning_.values.PLAYER_PRIORITY);
        return true;
    }

    // Playback may start once INITIAL_PRELOAD bytes are there (a signed comparison); a live
    // stream's first bytes will do.
    void MarkPreloadOnceReached() {
        if (sb_.downloadState.load() == DOWNLOAD_PRELOADING &&
            (live_ ||
             static_cast<int64_t>(sb_.bytesDownloaded.load()) >= tuning_.values.INITIAL_PRELOAD))
            MarkPreloaded(sb_);
    }

    // No pause before the preload; afterwards INTERNET_READ_SLEEP ms, or up to 1 ms on readEvent
    // when INTERNET_READ_EVENT is set, so that decoding keeps the processor. False when a stop
    // came meanwhile.
    bool PaceAfterPreload() {
        if (sb_.downloadState.load() == DOWNLOAD_PRELOADING || InSeekPreload()) return true;
        const TuningConfig& values = tuning_.values;
        if (values.INTERNET_READ_EVENT != 0 || values.INTERNET_READ_SLEEP > 0) wake_.Flush();
        if (values.INTERNET_READ_EVENT != 0)
            sb_.readEvent.Wait(1);
        else
            SleepUnlessStopped(sb_, values.INTERNET_READ_SLEEP);
        return !Stopping(sb_);
    }

    // A seek wants the bytes after its position as fast as a start wants its preload.
    bool InSeekPreload() const {
        return unpacedUntil_ && sb_.bytesDownloaded.load() < unpacedUntil_->load();
    }

    bool AllStored() const { return sb_.bytesDownloaded.load() >= contentLength_; }

    void Finish() { sb_.downloadState.store(DOWNLOAD_FINISHED); }

    // The connection is lost for good: the stream ends with what arrived, so that the reader's end
    // check sees the true end. Short of an announced length, that is a truncated stream.
    void EndEarly() {
        const uint64_t stored = sb_.bytesDownloaded.load();
        // Without a length, a body that the server ended is whole; one whose receive failed (a
        // malformed chunk line, a time-out) was cut short.
        if ((lengthAnnounced_ && stored < contentLength_) || (!lengthAnnounced_ && lastFailed_))
            sb_.downloadTruncated.store(1);
        sb_.streamLength.store(stored);
        sb_.downloadState.store(DOWNLOAD_FINISHED);
    }

    // A stop leaves the state where it was seen (see DownloadThread in the header).
    void EndOnStop(DownloadState state) { sb_.downloadState.store(state); }

    StreamSession& session_;
    StreamBuffer& sb_;
    const Tuning& tuning_;
    const StreamWaits& waits_;
    IBodyConnection& body_;
    const uint64_t contentLength_;
    const bool lengthAnnounced_;
    const bool live_;
    // The ring may grow once, before the stream's first byte is published.
    uint32_t ringSize_;
    uint32_t readSize_;
    uint8_t* ring_ = nullptr;
    uint8_t* inPlace_ = nullptr;  // where the last chunk was received in place, or null
    int failedReceives_ = 0;
    bool lastFailed_ = false;  // the last receive failed (rather than the body ending)
    int resumesInARow_ = 0;
    const std::atomic<uint64_t>* unpacedUntil_ = nullptr;
    uint64_t repeated_ = 0;    // bytes a reopened connection sends again, still to drop
    uint64_t freshBytes_ = 0;  // new bytes stored since the last resume
    uint64_t quietMs_ = 0;     // waiting for bytes since quietBytes_ started counting
    uint64_t quietBytes_ = 0;
    ReaderWake wake_;
    uint8_t chunk_[kChunkSize] = {};
    // The stream's first bytes while they are held back to size the ring.
    // A live stream's reconnecting: since when, and the tries left in its window.
    bool reconnecting_ = false;
    bool stalled_ = false;  // the last connection was lost to silence
    uint32_t lostTick_ = 0;
    LiveReconnectPlan plan_{0};
    bool holdingHead_ = false;
    std::vector<uint8_t> head_;
};

}  // namespace

int DownloadThread(StreamSession& session, DownloadTransport transport) {
    CSocketBody socketBody(transport.socket, transport.leftover, transport.leftoverCount);
    CClientBody clientBody(transport.client);
    IBodyConnection& body = transport.connection    ? *transport.connection
                            : transport.socket >= 0 ? static_cast<IBodyConnection&>(socketBody)
                                                    : clientBody;
    Downloader(session, transport, body).Run();
    // Whatever ended the download, a waiting reader must see it now.
    session.buffer.progress.Notify();
    return 0;
}

int StreamRead(StreamSession& session, IStreamParser* sink, int part, uint32_t size,
               void* context) {
    StreamBuffer& sb = session.buffer;
    uint8_t* ring = sb.bufferMemory.load();
    uint32_t ringSize = sb.ringSize.load();
    if (!ring || ringSize < 2) return 0;
    uint64_t lap = ringSize - 1;
    const uint64_t r = sb.readOffset.load();
    uint64_t inLap = r % lap;
    bool crosses = inLap + size > lap;
    // A block must fit beside the writer's lap and, across the end, in the spill area. One that
    // never can is refused: waiting would never end, and serving it would run past the ring.
    if (size >= lap / 2 || size > STREAM_SPILL_SIZE + 1) {
        if (sink) sink->SourceFailed(part, ERR_TOO_LARGE);
        return 0;
    }
    bool ready = true;
    bool roomHeld = false;
    {
        const auto there = [&] {
            const uint64_t stored = sb.bytesDownloaded.load(std::memory_order_acquire);
            // A file whose end is not known yet (a body without a length, no live stream) keeps
            // its last kilobyte back until it is: the end margin is measured from the end.
            const bool endUnknown =
                sb.liveStream.load() == 0 && sb.streamLength.load() == NETWORK_UNBOUNDED_LENGTH;
            return r + size + (endUnknown ? FLV_END_MARGIN : 0) < stored;
        };
        const auto ended = [&] {
            return sb.parserPosition.load() + size >= sb.streamLength.load();
        };
        bool waiting = false;
        for (;;) {
            if (there()) break;
            if (sb.playingFlag.load() != 0) sb.underrunFlag.store(1);
            if ((waiting && Stopping(sb)) || ended()) {
                ready = false;
                break;
            }
            // The block ends beyond what the writer may store while the player holds its data,
            // and only this thread releases that: waiting would never end.
            uint8_t* const now = sb.bufferMemory.load();
            const uint64_t nowLap = sb.ringSize.load() - 1;
            if (r + size >= StreamWriteLimit(sb, now, nowLap)) {
                roomHeld = true;
                break;
            }
            // Woken by the writer's next chunk or the stream's end.
            sb.progress.WaitFor(
                crosses ? session.waits.readWaitWrapMs : session.waits.readWaitMs,
                [&] { return there() || ended(); }, [&] { return Stopping(sb); });
            waiting = true;
        }
    }
    if (roomHeld) {
        if (sink) sink->SourceFailed(part, SOURCE_WAIT_FOR_ROOM);
        return 0;
    }
    // The ring may have been replaced by a larger one before the first bytes were published: the
    // published bytes (acquired above) tell which ring holds them.
    ring = sb.bufferMemory.load();
    ringSize = sb.ringSize.load();
    lap = ringSize - 1;
    inLap = r % lap;
    crosses = inLap + size > lap;
    uint8_t* const block = ring + inLap;
    uint32_t got = 0;
    if (ready) {
        if (crosses) {
            const uint64_t first = lap - inLap;
            std::memcpy(ring + lap, ring, size - first);
        }
        got = size;
        sb.readOffset.store(r + size, std::memory_order_release);
    }
    if (sink) sink->ReceiveData(part, block, got, size, context);
    return 0;
}

void StreamSkip(StreamSession& session, uint32_t n) {
    StreamBuffer& sb = session.buffer;
    sb.readOffset.store(sb.readOffset.load() + n, std::memory_order_release);
}
