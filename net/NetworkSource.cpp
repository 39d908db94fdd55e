#include "net/NetworkSource.h"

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
    session_.buffer.liveStream.store(0);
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
    const bool lengthAnnounced = contentLength_ > 0;
    live_ = IsLiveStream(lengthAnnounced);
    // Without a length the body ends with the connection (or the final chunk): until then the
    // stream has no end to approach.
    const uint64_t streamLength = lengthAnnounced ? contentLength_ : NETWORK_UNBOUNDED_LENGTH;
    return StartDownload(streamLength, lengthAnnounced);
}

int CNetworkSource::StartDownload(uint64_t streamLength, bool lengthAnnounced) {
    ResetStreamState(session_, streamLength);
    session_.buffer.liveStream.store(live_ ? 1 : 0);
    DownloadTransport transport;
    transport.contentLength = streamLength;
    transport.lengthAnnounced = lengthAnnounced;
    transport.live = live_;
    transport.connection = connection_.get();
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
    if (downloadThread_.joinable()) {
        session_.buffer.stopRequested.store(1);
        // End a receive or a request in progress at once.
        connection_->Interrupt();
        downloadThread_.join();
    }
    connection_.reset();
}

int CNetworkSource::Read(int part, uint8_t* buffer, uint32_t size, void* context) {
    (void)buffer;
    return StreamRead(session_, sink, part, size, context);
}

void CNetworkSource::Skip(uint32_t n) { StreamSkip(session_, n); }
