#include "net/DownloadThread.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/HttpClient.h"
#include "platform/Thread.h"
#include "platform/Tick.h"
#include "stream/PipelineInterfaces.h"
#include "stream/StreamBuffer.h"
#include "stream/TuningConfig.h"

StreamWaits g_streamWaits;

namespace {

constexpr uint32_t kChunkSize = 65536;
constexpr int kSliceMs = 10;
constexpr int kWakeGapMs = 1;
constexpr uint32_t kMinRingSize = 4096;

StreamBuffer& sb = g_streamBuffer;

bool Stopping() { return sb.stopRequested.load() != 0; }

// Sleeps `ms` in short slices; false as soon as stopRequested is seen.
bool SleepUnlessStopped(int ms) {
    const uint32_t start = GetTickCountMs();
    for (;;) {
        if (Stopping()) return false;
        const int elapsed = static_cast<int>(GetTickCountMs() - start);
        if (elapsed >= ms) return true;
        SleepMs(ms - elapsed < kSliceMs ? ms - elapsed : kSliceMs);
    }
}

// Stream offset of the player's consumedPos. The player lags the reader by less than one lap (the
// writer never gets a lap ahead of it), so the pointer's place in the ring and the reader's offset
// fix its lap. Null (nothing consumed yet) is the stream start.
uint64_t ConsumedOffset(const uint8_t* ring, uint64_t lap) {
    const uint8_t* consumed = sb.consumedPos.load(std::memory_order_acquire);
    const uint64_t r = sb.readOffset.load(std::memory_order_acquire);
    if (!consumed || consumed < ring || consumed > ring + lap + STREAM_SPILL_SIZE) return 0;
    const uint64_t consumedInLap = static_cast<uint64_t>(consumed - ring) % lap;
    const uint64_t behind = (r % lap + lap - consumedInLap) % lap;
    return behind > r ? 0 : r - behind;
}

// The stream offset the writer may fill up to: one lap beyond the player's data, less one byte.
uint64_t WriteLimit(const uint8_t* ring, uint64_t lap) {
    return ConsumedOffset(ring, lap) + lap - 1;
}

// Where the next chunk can be received in place: the ring at the writer's position, when a whole
// chunk fits before the lap's end and in the room the player left. Otherwise null: the chunk goes
// through the chunk buffer and is copied in as room appears.
uint8_t* InPlaceTarget(uint32_t ringSize, uint32_t readSize) {
    uint8_t* const ring = sb.bufferMemory.load();
    if (!ring || ringSize < kMinRingSize) return nullptr;
    const uint64_t lap = ringSize - 1;
    const uint64_t written = sb.bytesDownloaded.load();
    if (written % lap + readSize > lap) return nullptr;
    if (written + readSize > WriteLimit(ring, lap)) return nullptr;
    return ring + written % lap;
}

// Makes `written` bytes visible to the reader. Waking it is left to the caller (see ReaderWake).
void PublishWriter(uint8_t* ring, uint64_t lap, uint64_t written) {
    sb.writePos.store(ring + written % lap);
    sb.writerLaps.store(static_cast<uint32_t>(written / lap));
    sb.bytesDownloaded.store(static_cast<uint32_t>(written), std::memory_order_release);
}

// Wakes a waiting reader for published bytes. While the socket has more bytes ready, the wake-up
// waits for them (up to kWakeBatchBytes): a reader woken for every chunk costs a context switch per
// chunk, a large part of the work at high rates. Before anything that may block, Flush.
class ReaderWake {
  public:
    void Published(uint64_t written, bool batch) {
        pending_ = true;
        if (!batch || written - lastWake_ >= kWakeBatchBytes) Flush(written);
    }
    bool Pending() const { return pending_; }
    void Flush(uint64_t written) {
        if (!pending_) return;
        pending_ = false;
        lastWake_ = written;
        sb.progress.Notify();
    }

  private:
    static constexpr uint64_t kWakeBatchBytes = 256 * 1024;
    bool pending_ = false;
    uint64_t lastWake_ = 0;
};

// recv that first takes what is ready without blocking, so that a reader left unwoken is woken
// before the thread sleeps in the socket.
long Receive(int socket, uint8_t* target, uint32_t size, ReaderWake& wake) {
    long n;
    if (wake.Pending()) {
        do {
            n = recv(socket, target, size, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
        // A short gap between the sender's writes is no reason to wake the reader yet.
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, kWakeGapMs) <= 0) wake.Flush(sb.bytesDownloaded.load());
    }
    do {
        n = recv(socket, target, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Playback may start; the player waits for this.
void MarkPreloaded() {
    sb.downloadState.store(DOWNLOAD_PRELOADED);
    sb.progress.Notify();
}

void EndEarly() {
    sb.streamLength.store(sb.bytesDownloaded.load());
    sb.downloadState.store(DOWNLOAD_FINISHED);
    sb.progress.Notify();
}

}  // namespace

void ResetStreamState(uint32_t streamLength) {
    uint8_t* memory = sb.bufferMemory.load();
    sb.ringStart.store(memory);
    sb.writePos.store(memory);
    sb.readPos.store(memory);
    sb.writerLaps.store(0);
    sb.readerLaps.store(0);
    sb.readOffset.store(0);
    sb.consumedPos.store(nullptr);
    sb.consumedAtWake.store(nullptr);
    sb.bytesDownloaded.store(0);
    sb.streamLength.store(streamLength);
    sb.parserPosition.store(0);
    sb.downloadState.store(DOWNLOAD_PRELOADING);
    sb.stopRequested.store(0);
    sb.playingFlag.store(0);
    sb.underrunFlag.store(0);
    sb.readEvent.Reset();
}

namespace {

void DownloadLoop(DownloadTransport transport) {
    ReaderWake wake;
    uint8_t chunk[kChunkSize] = {};
    const bool socketTransport = transport.socket >= 0;
    const uint64_t contentLength = transport.contentLength;
    int retries = 0;
    if (sb.bytesDownloaded.load() >= contentLength) {
        sb.downloadState.store(DOWNLOAD_FINISHED);
        return;
    }
    // A chunk of more than half a lap could never fit beside the reader's data.
    const uint32_t ringSize = sb.ringSize.load();
    uint32_t readSize = g_tuning.INTERNET_BUFFER_READ_SIZE <= 0
                            ? 1
                            : static_cast<uint32_t>(g_tuning.INTERNET_BUFFER_READ_SIZE);
    if (readSize > kChunkSize) readSize = kChunkSize;
    if (ringSize >= kMinRingSize && readSize > (ringSize - 1) / 2) readSize = (ringSize - 1) / 2;
    for (;;) {
        // A chunk: the bytes that came with the response head first.
        long n;
        uint8_t* const inPlace = socketTransport && transport.leftoverCount > 0
                                     ? nullptr
                                     : InPlaceTarget(ringSize, readSize);
        uint8_t* const target = inPlace ? inPlace : chunk;
        if (socketTransport) {
            if (transport.leftoverCount > 0) {
                n = transport.leftoverCount;
                std::memcpy(chunk, transport.leftover, transport.leftoverCount);
                transport.leftoverCount = 0;
            } else {
                n = Receive(transport.socket, target, readSize, wake);
                if (n < 0) {
                    if (++retries > g_tuning.LOOP_TCP_NO_OF_TIMES) {
                        EndEarly();
                        return;
                    }
                    SleepUnlessStopped(g_streamWaits.receiveRetryMs);
                    if (sb.bytesDownloaded.load() >= contentLength) {
                        sb.downloadState.store(DOWNLOAD_FINISHED);
                        return;
                    }
                    continue;
                }
                retries = 0;
            }
        } else {
            n = transport.client ? transport.client->Read(target, readSize) : -1;
            if (n < 0) {
                EndEarly();
                return;
            }
        }
        // The server ended the body.
        if (n == 0) {
            EndEarly();
            return;
        }
        // Stopped, or no ring to fill.
        if (Stopping()) {
            sb.downloadState.store(DOWNLOAD_PRELOADED);
            return;
        }
        uint8_t* const ring = sb.bufferMemory.load();
        if (!ring || ringSize < kMinRingSize) {
            sb.downloadState.store(DOWNLOAD_FINISHED);
            return;
        }
        const uint64_t lap = ringSize - 1;
        uint64_t written = sb.bytesDownloaded.load();
        // Never store more than announced: the length bounds the 32-bit counters.
        if (written + static_cast<uint64_t>(n) > contentLength)
            n = static_cast<long>(contentLength - written);
        // First chunk: positions at the ring start.
        if (written == 0) {
            sb.ringStart.store(ring);
            sb.writePos.store(ring);
        }
        // Store the chunk, keeping off what the player still needs (the stream bytes from
        // its consumedPos on): what fits is stored and published at once, the rest waits for room.
        const bool wraps = written % lap + static_cast<uint64_t>(n) > lap;
        const uint8_t* from = chunk;
        uint64_t remaining = static_cast<uint64_t>(n);
        if (inPlace) {
            written += remaining;
            remaining = 0;
            PublishWriter(ring, lap, written);
            wake.Published(written, socketTransport);
        }
        bool waited = false;
        while (remaining > 0) {
            const uint64_t limit = WriteLimit(ring, lap);
            if (written >= limit) {
                // A full ring holds all the preload it can: let playback start.
                if (!waited && sb.downloadState.load() == DOWNLOAD_PRELOADING) MarkPreloaded();
                waited = true;
                wake.Flush(written);
                // The wait ends as soon as the player releases room; a player that released
                // nothing for the whole wait gets its priority back.
                const bool room = sb.progress.WaitFor(
                    wraps ? g_streamWaits.fullRingWrapMs : g_streamWaits.fullRingMs,
                    [&] { return written < WriteLimit(ring, lap); }, Stopping);
                if (Stopping()) {
                    sb.downloadState.store(DOWNLOAD_PRELOADED);
                    return;
                }
                if (!wraps && !room)
                    SetThreadPriorityLevel(sb.playerThread.load(), g_tuning.PLAYER_PRIORITY);
                continue;
            }
            const uint64_t k = remaining < limit - written ? remaining : limit - written;
            const uint64_t inLap = written % lap;
            const uint64_t first = k < lap - inLap ? k : lap - inLap;
            std::memcpy(ring + inLap, from, first);
            std::memcpy(ring, from + first, k - first);
            from += k;
            remaining -= k;
            written += k;
            PublishWriter(ring, lap, written);
            wake.Published(written, socketTransport);
        }
        // Pacing: none until the preload is there.
        if (sb.downloadState.load() == DOWNLOAD_PRELOADING &&
            static_cast<int32_t>(written) >= g_tuning.INITIAL_PRELOAD)
            MarkPreloaded();
        if (sb.downloadState.load() != DOWNLOAD_PRELOADING) {
            if (g_tuning.INTERNET_READ_EVENT != 0 || g_tuning.INTERNET_READ_SLEEP > 0)
                wake.Flush(written);
            if (g_tuning.INTERNET_READ_EVENT != 0)
                sb.readEvent.Wait(1);
            else
                SleepUnlessStopped(g_tuning.INTERNET_READ_SLEEP);
            if (Stopping()) {
                sb.downloadState.store(DOWNLOAD_FINISHED);
                return;
            }
        }
        // All announced bytes stored?
        if (written >= contentLength) {
            sb.downloadState.store(DOWNLOAD_FINISHED);
            return;
        }
    }
}

}  // namespace

int DownloadThread(DownloadTransport transport) {
    DownloadLoop(transport);
    // Whatever ended the download, a waiting reader must see it now.
    sb.progress.Notify();
    return 0;
}

int StreamRead(IStreamParser* sink, int part, uint32_t size, void* context) {
    uint8_t* const ring = sb.bufferMemory.load();
    const uint32_t ringSize = sb.ringSize.load();
    if (!ring || ringSize < 2) return 0;
    const uint64_t lap = ringSize - 1;
    const uint64_t r = sb.readOffset.load();
    const uint64_t inLap = r % lap;
    const bool crosses = inLap + size > lap;
    uint8_t* const block = ring + inLap;
    // A block must fit beside the writer's lap and, across the end, in the spill area.
    bool ready = size < lap / 2 && size <= STREAM_SPILL_SIZE + 1;
    if (ready) {
        const auto there = [&] {
            return r + size < sb.bytesDownloaded.load(std::memory_order_acquire);
        };
        const auto ended = [&] {
            return static_cast<uint64_t>(sb.parserPosition.load()) + size >= sb.streamLength.load();
        };
        bool waiting = false;
        for (;;) {
            if (there()) break;
            if (sb.playingFlag.load() != 0) sb.underrunFlag.store(1);
            if ((waiting && Stopping()) || ended()) {
                ready = false;
                break;
            }
            // Woken by the writer's next chunk or the stream's end.
            sb.progress.WaitFor(
                crosses ? g_streamWaits.readWaitWrapMs : g_streamWaits.readWaitMs,
                [&] { return there() || ended(); }, Stopping);
            waiting = true;
        }
    }
    uint32_t got = 0;
    if (ready) {
        if (crosses) {
            const uint64_t first = lap - inLap;
            std::memcpy(ring + lap, ring, size - first);
        }
        got = size;
        const uint64_t next = r + size;
        sb.readPos.store(ring + next % lap, std::memory_order_release);
        sb.readerLaps.store(static_cast<uint32_t>(next / lap), std::memory_order_release);
        sb.readOffset.store(next, std::memory_order_release);
    }
    if (sink) sink->ReceiveData(part, block, got, size, context);
    return 0;
}

void StreamSkip(uint32_t n) {
    uint8_t* const ring = sb.bufferMemory.load();
    const uint32_t ringSize = sb.ringSize.load();
    const uint64_t next = sb.readOffset.load() + n;
    sb.readOffset.store(next, std::memory_order_release);
    if (ring && ringSize >= 2) {
        sb.readPos.store(ring + next % (ringSize - 1));
        sb.readerLaps.store(static_cast<uint32_t>(next / (ringSize - 1)));
    }
}
