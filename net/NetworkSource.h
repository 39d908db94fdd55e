// The byte source for "http://" and "https://" locations: one GET, then a download thread fills the
// session's stream ring while the demultiplexer pulls blocks out of it in place. The transport is
// chosen by the session's USE_TCP_BASED at every Open: nonzero, the socket client; 0, the platform
// HTTP client. An "https://" location always takes the platform HTTP client. One network source per
// session at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    // A live stream cannot go back or ahead: any seek goes to its live edge (see RestartLive).
    // Reads on at `position`: from the ring when it still holds that byte, else from a new request
    // of the same location with "Range: bytes=position-" (a 206 of the same total). A server that
    // answers it with a 200 is asked with "start=position" in the query (pseudo-streaming, see
    // PseudoStreaming.h); when it ignores that too, its whole body is read on and dropped up to
    // the position, at most NETWORK_SEEK_DISCARD_MAX bytes. Needs an announced length. 0, or
    // ERR_NO_SOURCE (the download goes on where it was). Either way the download then runs unpaced
    // until INITIAL_PRELOAD bytes past the position are stored, as at a start.
    int SeekTo(uint64_t position) override;
    // Bytes at `position` through a request of their own, a block at a time: a seek looks around
    // its estimate with it. Range, else the pseudo-streaming query, else the whole body read on to
    // the position (none beyond NETWORK_SEEK_DISCARD_MAX).
    uint32_t PeekAt(uint64_t position, uint8_t* out, uint32_t n) override;

    // The stream length announced by the server at the last Open (0 before, and when it announced
    // none).
    uint64_t ContentLength() const { return contentLength_; }
    // The last Open found a live stream (see IsLiveStream).
    bool Live() const { return live_; }

  private:
    int StartDownload(bool lengthAnnounced, uint64_t position = 0, uint64_t repeated = 0);
    // Asks the live stream again (it starts at the server's newest key frame) and reads on with
    // its first tag at stream byte FLV_FILE_HEADER_SIZE, where a stream's previous-size field
    // follows its header: the new answer's own header is dropped. 0, or ERR_NO_SOURCE when the
    // server did not answer (the stream then ends as a lost live connection does).
    int RestartLive();
    void StopDownload();
    // The seek's new request on the stopped connection: Range, then the pseudo-streaming query,
    // then the whole body again (*repeated = the bytes to drop before `position`).
    int ReopenForSeek(uint64_t position, uint64_t* repeated);
    // `position` is still in the ring, ahead of the reader or behind it but not overwritten.
    bool InRing(uint64_t position) const;
    bool FetchPeekBlock(uint64_t position);

    StreamSession& session_;
    uint64_t contentLength_ = 0;
    std::string url_;
    bool lengthAnnounced_ = false;
    bool live_ = false;
    std::unique_ptr<CStreamConnection> connection_;
    // The block PeekAt read last, at peekStart_.
    std::vector<uint8_t> peek_;
    uint64_t peekStart_ = 0;
    // Where the download runs unpaced up to after a seek (read by the download thread).
    std::atomic<uint64_t> unpacedUntil_{0};
    // Ends before the connection it reads from is released (Close joins it).
    std::thread downloadThread_;
};

// The stream length of a live stream until the server ends it: no stream reaches it, and positions
// near it still add up in 64 bits.
constexpr uint64_t NETWORK_UNBOUNDED_LENGTH = uint64_t{1} << 62;

// Whether an answered 200 is a live stream rather than a file: it announced no length. A positive
// duration in the stream's metadata makes it a file again when the player reads it.
bool IsLiveStream(bool lengthAnnounced);

// A seek on a server that ignores Range reads and drops at most this many bytes to get there.
constexpr uint64_t NETWORK_SEEK_DISCARD_MAX = 64ull * 1024 * 1024;
// What PeekAt fetches at a time.
constexpr uint32_t NETWORK_PEEK_BLOCK = 512 * 1024;

// The network source as the playback pipeline takes it.
inline MediaSourcePtr MakeNetworkSource(StreamSession& session) {
    return MakeMediaSource<CNetworkSource>(session);
}
