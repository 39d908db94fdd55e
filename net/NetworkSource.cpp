#include "net/NetworkSource.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "net/DownloadThread.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "stream/StreamSession.h"

namespace {

constexpr const char* kOutOfMemory =
    "Not enough memory!!! Please quit other running applications and continue";

}  // namespace

bool IsLiveStream(bool lengthAnnounced) { return !lengthAnnounced; }

CNetworkSource::CNetworkSource(StreamSession& session) : session_(session) {}
CNetworkSource::~CNetworkSource() { Close(); }

int CNetworkSource::Open(const char* url) {
    Close();
    live_ = false;
    unpacedUntil_.store(0);
    session_.buffer.liveStream.store(0);
    url_ = url ? url : "";
    peek_.clear();
    session_.buffer.stopRequested.store(0);
    session_.buffer.answerStatus.store(0);
    // The socket client speaks plain HTTP only: an encrypted address always takes the HTTP client.
    const bool secure = url && std::strncmp(url, "https://", 8) == 0;
    const bool sockets = session_.tuning.values.USE_TCP_BASED != 0 && !secure;
    connection_.reset(new CStreamConnection(session_, url, sockets));
    if (!connection_) {
        ShowMessageBox(kOutOfMemory, "Zy");
        return -1;
    }
    const int result = connection_->Open();
    contentLength_ = connection_->ContentLength();
    if (result != 0) {
        connection_.reset();
        return result;
    }
    lengthAnnounced_ = contentLength_ > 0;
    live_ = IsLiveStream(lengthAnnounced_);
    return StartDownload(lengthAnnounced_);
}

int CNetworkSource::StartDownload(bool lengthAnnounced, uint64_t position, uint64_t repeated) {
    // Without a length the body ends with the connection (or the final chunk): until then the
    // stream has no end to approach.
    const uint64_t streamLength = lengthAnnounced ? contentLength_ : NETWORK_UNBOUNDED_LENGTH;
    if (position == 0)
        ResetStreamState(session_, streamLength);
    else
        RebaseStreamState(session_, streamLength, position);
    session_.buffer.liveStream.store(live_ ? 1 : 0);
    DownloadTransport transport;
    transport.contentLength = streamLength;
    transport.lengthAnnounced = lengthAnnounced;
    transport.live = live_;
    transport.repeated = repeated;
    transport.connection = connection_.get();
    transport.unpacedUntil = &unpacedUntil_;
    const int priority = session_.tuning.values.INTERNET_PRIORITY;
    StreamSession& session = session_;
    try {
        downloadThread_ = std::thread([&session, transport, priority] {
            SetThreadPriorityLevel(CurrentThreadId(), priority);
            DownloadThread(session, transport);
        });
    } catch (const std::system_error&) {
        ShowMessageBox(kOutOfMemory, "Zy");
        Close();
        return -1;
    }
    return 0;
}

void CNetworkSource::Close() {
    StopDownload();
    connection_.reset();
}

void CNetworkSource::StopDownload() {
    if (downloadThread_.joinable()) {
        session_.buffer.stopRequested.store(1);
        // End a receive or a request in progress at once.
        connection_->Interrupt();
        downloadThread_.join();
    }
}

bool CNetworkSource::InRing(uint64_t position) const {
    const StreamBuffer& sb = session_.buffer;
    const uint32_t size = sb.ringSize.load();
    if (size < 2) return false;
    const uint64_t lap = size - 1;
    const uint64_t written = sb.bytesDownloaded.load();
    // The writer keeps within a lap of the player's mark: the last lap less a margin for the
    // chunk it may be storing now is intact.
    const uint64_t margin = lap / 4;
    const uint64_t oldest = written > lap - margin ? written - (lap - margin) : 0;
    return position >= oldest && position < written;
}

int CNetworkSource::SeekTo(uint64_t position) {
    if (!connection_) return ERR_NO_SOURCE;
    if (live_) return RestartLive();
    StreamBuffer& sb = session_.buffer;
    if (position > contentLength_) position = contentLength_;
    const int64_t preload = std::max<int32_t>(0, session_.tuning.values.INITIAL_PRELOAD);
    unpacedUntil_.store(position + static_cast<uint64_t>(preload));
    if (InRing(position)) {
        uint8_t* const ring = sb.bufferMemory.load();
        sb.readOffset.store(position);
        sb.parserPosition.store(position);
        sb.consumedPos.store(ring + position % (sb.ringSize.load() - 1));
        sb.progress.Notify();
        return 0;
    }
    if (!lengthAnnounced_) return ERR_NO_SOURCE;
    const uint64_t resumeAt = sb.readOffset.load();
    StopDownload();
    // The stop above was this source's own: the playback goes on (the player re-raises a stop
    // that came meanwhile, see its seek).
    sb.stopRequested.store(0);
    connection_->ClearInterrupt();
    uint64_t repeated = 0;
    if (ReopenForSeek(position, &repeated) != 0 || repeated > NETWORK_SEEK_DISCARD_MAX) {
        // Refused: the stream goes on from where the reader was.
        const bool back = connection_->Reopen(resumeAt, contentLength_, &repeated) == 0 &&
                          repeated <= NETWORK_SEEK_DISCARD_MAX;
        unpacedUntil_.store(resumeAt + static_cast<uint64_t>(preload));
        if (back) StartDownload(true, resumeAt, repeated);
        return ERR_NO_SOURCE;
    }
    return StartDownload(true, position, repeated);
}

int CNetworkSource::ReopenForSeek(uint64_t position, uint64_t* repeated) {
    if (connection_->Reopen(position, contentLength_, repeated) != 0) return -1;
    if (*repeated == 0) return 0;
    // The server ignored the range: its FLV module may still send the bytes from the position.
    if (connection_->ReopenAtStart(position, contentLength_) == 0) {
        *repeated = 0;
        return 0;
    }
    // Neither: the whole body again, read on to the position.
    return connection_->Reopen(position, contentLength_, repeated);
}

int CNetworkSource::RestartLive() {
    StopDownload();
    // The stop above was this source's own (the player re-raises one that came meanwhile).
    session_.buffer.stopRequested.store(0);
    connection_->ClearInterrupt();
    const bool answered = connection_->Reconnect() == 0;
    if (answered) session_.buffer.reconnects.fetch_add(1);
    // Without an answer the download starts on the dead connection: it is lost at once and
    // reconnects within its window like any live connection.
    const uint32_t reconnects = session_.buffer.reconnects.load();
    const int started = StartDownload(false, FLV_FILE_HEADER_SIZE, FLV_FILE_HEADER_SIZE);
    session_.buffer.reconnects.store(reconnects);
    return answered && started == 0 ? 0 : ERR_NO_SOURCE;
}

uint32_t CNetworkSource::PeekAt(uint64_t position, uint8_t* out, uint32_t n) {
    if (!lengthAnnounced_ || position >= contentLength_) return 0;
    const bool held =
        !peek_.empty() && position >= peekStart_ && position + n <= peekStart_ + peek_.size();
    if (!held && !FetchPeekBlock(position)) return 0;
    if (position < peekStart_ || position >= peekStart_ + peek_.size()) return 0;
    const uint64_t offset = position - peekStart_;
    const uint32_t got = static_cast<uint32_t>(std::min<uint64_t>(n, peek_.size() - offset));
    std::memcpy(out, peek_.data() + offset, got);
    return got;
}

namespace {
class NoIdle final : public IReceiveIdle {
  public:
    bool Pending() const override { return false; }
    void Flush() override {}
};

// Receives and drops `n` body bytes.
bool DropBody(CStreamConnection& connection, uint64_t n, IReceiveIdle& idle) {
    std::vector<uint8_t> dropped(static_cast<size_t>(std::min<uint64_t>(n, 64 * 1024)));
    while (n > 0) {
        const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(n, dropped.size()));
        const long r = connection.Receive(dropped.data(), size, idle);
        if (r <= 0) return false;
        n -= static_cast<uint64_t>(r);
    }
    return true;
}
}  // namespace

bool CNetworkSource::FetchPeekBlock(uint64_t position) {
    peek_.clear();
    const bool sockets = session_.tuning.values.USE_TCP_BASED != 0;
    CStreamConnection peek(session_, url_.c_str(), sockets);
    uint64_t repeated = 0;
    if (peek.Reopen(position, contentLength_, &repeated) != 0) return false;
    // A server that ignored the range: its FLV module, else its whole body read on to the position
    // under the seek's bound.
    if (repeated != 0 && peek.ReopenAtStart(position, contentLength_) == 0) repeated = 0;
    if (repeated != 0 && (peek.Reopen(position, contentLength_, &repeated) != 0 ||
                          repeated > NETWORK_SEEK_DISCARD_MAX))
        return false;
    NoIdle idle;
    if (!DropBody(peek, repeated, idle)) return false;
    const uint64_t left = contentLength_ - position;
    peek_.resize(static_cast<size_t>(std::min<uint64_t>(NETWORK_PEEK_BLOCK, left)));
    size_t got = 0;
    while (got < peek_.size()) {
        const long r =
            peek.Receive(peek_.data() + got, static_cast<uint32_t>(peek_.size() - got), idle);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    peek_.resize(got);
    peekStart_ = position;
    return got > 0;
}

int CNetworkSource::Read(int part, uint8_t* buffer, uint32_t size, void* context) {
    (void)buffer;
    return StreamRead(session_, sink, part, size, context);
}

void CNetworkSource::Skip(uint32_t n) { StreamSkip(session_, n); }
