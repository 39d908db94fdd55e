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
    // is the announced length; a response without one (a chunked body, or one that ends with the
    // connection) is a live stream: it streams until the server ends it, and its length is then
    // what arrived.
    int Open(const char* url) override;
    // Sets stopRequested, ends the connection and waits for the download thread, then releases
    // the connection. Safe to call more than once.
    void Close() override;
    int Read(int part, uint8_t* buffer, uint32_t size, void* context) override;
    void Skip(uint32_t n) override;

    // The stream length announced by the server at the last Open (0 before, and when it announced
    // none).
    uint64_t ContentLength() const { return contentLength_; }
    // The last Open found a live stream (see IsLiveStream).
    bool Live() const { return live_; }

  private:
    int StartDownload(uint64_t streamLength, bool lengthAnnounced);

    StreamSession& session_;
    uint64_t contentLength_ = 0;
    bool live_ = false;
    std::unique_ptr<CStreamConnection> connection_;
    // Ends before the connection it reads from is released (Close joins it).
    std::thread downloadThread_;
};

// The stream length of a live stream until the server ends it: no stream reaches it, and positions
// near it still add up in 64 bits.
constexpr uint64_t NETWORK_UNBOUNDED_LENGTH = uint64_t{1} << 62;

// Whether an answered 200 is a live stream rather than a file: it announced no length. (A positive
// duration in the stream's metadata will make it a file too, once the metadata is read before
// playback starts.)
bool IsLiveStream(bool lengthAnnounced);

// The network source as the playback pipeline takes it.
inline MediaSourcePtr MakeNetworkSource(StreamSession& session) {
    return MakeMediaSource<CNetworkSource>(session);
}
