// The byte source for "http://" and "https://" locations: one GET, then a download thread fills the
// session's stream ring while the demultiplexer pulls blocks out of it in place. The transport is
// chosen by the session's USE_TCP_BASED at every Open: nonzero, the socket client; 0, the platform
// HTTP client. An "https://" location always takes the platform HTTP client. One network source per
// session at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "base/crtdbg.h"
#include "net/StreamConnection.h"
#include "stream/PipelineInterfaces.h"

class StreamSession;

class CNetworkSource final : public IMediaSource, public TrackedObject {
  public:
    // `session` outlives the source.
    explicit CNetworkSource(StreamSession& session);
    // Closes what is still open.
    ~CNetworkSource();
    CNetworkSource(const CNetworkSource&) = delete;
    CNetworkSource& operator=(const CNetworkSource&) = delete;

    // Connects, sends the GET, checks the response head and starts the download thread. 0, or:
    // 32 connect failed (socket) / client not set up (HTTP client); 34 unusable URL, name lookup or
    // connect failed, or a redirect (socket); 35 send failed; 36 no usable response (no complete
    // head, or a status other than 200); 37 URL without "://" or path (HTTP client); -1 the thread
    // did not start. A stop raised while it connects or waits for the head (the session's
    // stopRequested, which Open clears first: the Close of a stream before raised it) ends it
    // within about 50 ms with the code of the step it ended. Resets the stream state: streamLength
    // is the announced length (a socket response without Content-Length streams up to 512,000,000
    // bytes, an HTTP client one is empty).
    int Open(const char* url) override;
    // Sets stopRequested, ends the connection and waits for the download thread, then releases
    // the connection. Safe to call more than once.
    void Close() override;
    int Read(int part, uint8_t* buffer, uint32_t size, void* context) override;
    void Skip(uint32_t n) override;

    // The stream length announced by the server at the last Open (0 before).
    uint64_t ContentLength() const { return contentLength_; }

  private:
    int StartDownload(bool lengthAnnounced);

    StreamSession& session_;
    uint64_t contentLength_ = 0;
    std::unique_ptr<CStreamConnection> connection_;
    // Ends before the connection it reads from is released (Close joins it).
    std::thread downloadThread_;
};

// The length assumed for a socket response without Content-Length.
constexpr uint64_t NETWORK_UNKNOWN_LENGTH = 512000000;

// The network source as the playback pipeline takes it.
inline MediaSourcePtr MakeNetworkSource(StreamSession& session) {
    return MakeMediaSource<CNetworkSource>(session);
}
