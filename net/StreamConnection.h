// The connection a stream's body arrives on, as the download thread uses it: receives, and, for the
// network source's own connection, a request for the rest of the body when the connection is lost.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/crtdbg.h"
#include "net/ChunkedBody.h"
#include "net/SocketHttpGet.h"
#include "platform/posix/UniqueFd.h"
#include "stream/TuningConfig.h"

class HttpClient;
class StreamSession;

// Less than this many bytes received in a stall window is a stall.
constexpr uint32_t STREAM_STALL_BYTES = 1024;
// The stall window: the silence a socket stream already survives, (LOOP_TCP_NO_OF_TIMES + 1)
// receive time-outs of CONNECTION_READ_TIMEOUT (20 s with the defaults); 20 s when those give none.
int StreamStallWindowMs(const TuningConfig& tuning);

// What the download thread has batched for the reader: a receive that is about to block flushes it
// first, so that the reader never waits for bytes that already arrived.
class IReceiveIdle {
  public:
    virtual bool Pending() const = 0;
    virtual void Flush() = 0;

  protected:
    ~IReceiveIdle() = default;
};

// The download thread's view of a connection. Receive and Reopen run on the download thread.
class IBodyConnection {
  public:
    virtual ~IBodyConnection() = default;
    // Up to `size` body bytes into `target`: > 0 the count, 0 when the server ended the body, < 0
    // when the receive failed or timed out. Flushes `idle` before it waits for the network.
    virtual long Receive(uint8_t* target, uint32_t size, IReceiveIdle& idle) = 0;
    // The socket transport: a failed receive may be tried again on the same connection.
    virtual bool SocketTransport() const = 0;
    virtual bool CanReopen() const { return false; }
    // The body itself is broken (a malformed chunk line, or a close inside a chunked body):
    // receiving again cannot mend it.
    virtual bool Broken() const { return false; }
    // The body's framing is malformed (a bad chunk line): the server itself is at fault.
    virtual bool Malformed() const { return false; }
    // Asks for the body again from stream byte `offset` of `total`. 0 when the new answer is
    // usable, with *repeated = how many bytes before `offset` it sends again (a server that
    // ignored the Range); nonzero when it is not.
    virtual int Reopen(uint64_t offset, uint64_t total, uint64_t* repeated);
    // Asks a live stream again from its current start (a new body with its own FLV header): the
    // first request once more, without a word to the user. 0 when the server answered 200.
    virtual int Reconnect() { return -1; }
};

// A connected socket and the body bytes that came with its head. Neither is owned. A chunked body
// is decoded as it arrives: Receive gives only data bytes, 0 after the final chunk, and -1 (with
// Broken) once the framing is malformed or the connection closed before the final chunk.
class CSocketBody final : public IBodyConnection {
  public:
    CSocketBody(int socket, const uint8_t* leftover, uint32_t leftoverCount, bool chunked = false)
        : socket_(socket), leftover_(leftover), leftoverCount_(leftoverCount), chunked_(chunked) {}
    long Receive(uint8_t* target, uint32_t size, IReceiveIdle& idle) override;
    bool SocketTransport() const override { return true; }
    bool Broken() const override { return chunks_.Failed() || cut_; }
    bool Malformed() const override { return chunks_.Failed(); }

  private:
    long ReceiveRaw(uint8_t* target, uint32_t size, IReceiveIdle& idle);

    int socket_;
    const uint8_t* leftover_;
    uint32_t leftoverCount_;
    bool chunked_;
    ChunkedBody chunks_;
    bool cut_ = false;  // the connection closed inside the chunked body
};

// An HTTP client whose Get succeeded. Not owned.
class CClientBody final : public IBodyConnection {
  public:
    explicit CClientBody(HttpClient* client) : client_(client) {}
    long Receive(uint8_t* target, uint32_t size, IReceiveIdle& idle) override;
    bool SocketTransport() const override { return false; }

  private:
    HttpClient* client_;
};

// The network source's connection over the transport chosen at its creation (sockets or the HTTP
// client). It sends the first request exactly as the transport always has; a reopening sends the
// same request with "Range: bytes=N-" added and accepts a 206 whose Content-Range starts at N and
// names the same total, or a 200 of the same length (read again from the start). Requests use the
// session's tuning values, and every wait of a request looks at its stop token.
class CStreamConnection final : public IBodyConnection, public TrackedObject {
  public:
    // `session` outlives the connection.
    CStreamConnection(StreamSession& session, const char* url, bool sockets);
    ~CStreamConnection() override;
    CStreamConnection(const CStreamConnection&) = delete;
    CStreamConnection& operator=(const CStreamConnection&) = delete;

    // The first request. 0, or: 32 connect failed (sockets) / client not set up; 34 unusable URL,
    // name lookup or connect failed, or a redirect (sockets); 35 send failed; 36 no usable
    // response (no complete head, or a status other than 200); 37 URL without "://" or path
    // (client).
    int Open();
    // The length the first answer announced; 0 when it announced none.
    uint64_t ContentLength() const { return contentLength_; }

    long Receive(uint8_t* target, uint32_t size, IReceiveIdle& idle) override;
    bool SocketTransport() const override { return sockets_; }
    bool CanReopen() const override { return true; }
    bool Broken() const override { return sockets_ && socketBody_.Broken(); }
    bool Malformed() const override { return sockets_ && socketBody_.Malformed(); }
    int Reopen(uint64_t offset, uint64_t total, uint64_t* repeated) override;
    // For a server that answers a Range with the whole body: the same request on the address with
    // "start=offset" added (see PseudoStreaming.h). 0 when the answer carries the stream from
    // `offset` of `total`; its fresh FLV head is consumed here, so the next Receive gives stream
    // byte `offset`. Nonzero otherwise; the connection may then have been replaced by the refused
    // answer: Reopen before receiving again.
    int ReopenAtStart(uint64_t offset, uint64_t total);
    int Reconnect() override;
    // Any thread: ends a receive or request in progress and makes every later one fail.
    void Interrupt();
    // Download thread ended: later requests may be made again (a seek's new request).
    void ClearInterrupt();

  private:
    // `url` null: the connection's own address.
    int OpenSocket(const char* extraLines, SocketHttpResponse* response, const char* url = nullptr);
    int OpenClient(const char* extraLines, std::unique_ptr<HttpClient>* client,
                   const char* url = nullptr);
    // Receives the fresh head of a pseudo-streaming answer now in use.
    bool ConsumeFreshHead();
    void Use(UniqueFd socket, const SocketHttpResponse& response);
    void Use(std::unique_ptr<HttpClient> client);

    StreamSession& session_;
    const std::string url_;
    const bool sockets_;
    uint64_t contentLength_ = 0;
    // The body bytes of the current answer's head receive (socket transport).
    uint8_t leftover_[HTTP_HEAD_RECEIVE_MAX] = {};
    CSocketBody socketBody_{-1, nullptr, 0};
    // The current connection. Replaced on the download thread only; Interrupt reaches it from
    // another thread, so both hold the lock while they touch it.
    std::mutex mutex_;
    bool interrupted_ = false;
    UniqueFd socket_;
    std::unique_ptr<HttpClient> client_;
    HttpClient* pending_ = nullptr;  // the client of a request in progress
};
