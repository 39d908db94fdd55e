/*
 * Opens and reads one stream's HTTP body, either through SocketHttpGet and a raw socket or through
 * an HttpClient, as `sockets` chooses. Open needs a 200 answer. Reopen asks for a byte range and
 * ReopenAtStart for a start query, and each accepts only an answer that continues the stream.
 * Reconnect repeats the plain request. Every successful open hands its socket or client to Use,
 * which installs it under mutex_, and Receive reads from whatever is installed. Interrupt sets
 * interrupted_ under the same mutex, so it aborts the current connection, a request in progress
 * and any connection installed later, until ClearInterrupt.
 */
#include "net/StreamConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "net/PseudoStreaming.h"
#include "platform/HttpClient.h"
#include "stream/PlayerError.h"
#include "stream/StreamSession.h"

namespace {

// Used when the tuning gives no usable retry count or read time-out.
constexpr int kDefaultStallWindowMs = 20000;
// A short gap between the sender's writes is no reason to wake the reader yet.
constexpr int kWakeGapMs = 1;

const char kUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; SLCC1; .NET CLR 2.0.50727; Media Center PC "
    "5.0; .NET CLR 3.0.04506; .NET CLR 3.5.20404)";
// The Host line is left to the client: it names the URL's own host and port.
const char kExtraHeaders[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-ms-application, "
    "application/vnd.ms-xpsdocument, application/xaml+xml, application/x-ms-xbap, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n"
    "Accept-Language: en-us\r\n"
    "UA-CPU: x86\r\n";

// Whether an answer to "Range: bytes=offset-" continues the stream: a 206 for exactly that range
// of the same total, or a 200 of the same length, read from the start (*repeated = offset).
bool ContinuesTheStream(int status, const HttpContentRange& range, bool hasLength, uint64_t length,
                        uint64_t offset, uint64_t total, uint64_t* repeated) {
    // A "*" total parses as 0, so a 206 of unknown total matches only when the caller's total is 0
    // as well.
    if (status == 206 && range.valid && range.first == offset && range.total == total) {
        *repeated = 0;
        return true;
    }
    // A full 200 restarts at byte 0. For example, offset 1000 and total 5000 with Content-Length
    // 5000 give *repeated = 1000 bytes the caller already has.
    if (status == 200 && hasLength && length == total) {
        *repeated = offset;
        return true;
    }
    return false;
}

}  // namespace

int StreamStallWindowMs(const TuningConfig& tuning) {
    // Each receive attempt waits up to the read time-out. For example, 3 retries and 5000 ms give
    // (3 + 1) × 5000 = 20000 ms. The 64-bit product cannot overflow and is capped at INT32_MAX.
    const int64_t window =
        (int64_t{tuning.LOOP_TCP_NO_OF_TIMES} + 1) * int64_t{tuning.CONNECTION_READ_TIMEOUT};
    if (tuning.LOOP_TCP_NO_OF_TIMES < 0 || tuning.CONNECTION_READ_TIMEOUT <= 0)
        return kDefaultStallWindowMs;
    return window > INT32_MAX ? INT32_MAX : static_cast<int>(window);
}

// The default refuses every range and leaves *repeated untouched.
int IBodyConnection::Reopen(uint64_t, uint64_t, uint64_t*) { return -1; }

long CSocketBody::Receive(uint8_t* target, uint32_t size, IReceiveIdle& idle) {
    if (!chunked_) return ReceiveRaw(target, size, idle);
    // Framing alone gives no data byte: receive again until data, the body's end or a failure.
    for (;;) {
        // Done is checked before reading, so once the final chunk has been decoded every further
        // call returns 0, the body's end.
        if (chunks_.Done()) return 0;
        if (chunks_.Failed()) return -1;
        const long n = ReceiveRaw(target, size, idle);
        if (n == 0) {
            // Closed before the final chunk: the body was cut, not ended.
            cut_ = true;
            return -1;
        }
        if (n < 0) return n;
        // Decode turns the raw bytes in `target` into data bytes in place. A result of 0 means the
        // receive held only chunk framing, so the loop receives again.
        const size_t data = chunks_.Decode(target, static_cast<size_t>(n));
        if (data > 0) return static_cast<long>(data);
    }
}

long CSocketBody::ReceiveRaw(uint8_t* target, uint32_t size, IReceiveIdle& idle) {
    // Body bytes that arrived with the response head are handed out before the socket is read,
    // possibly over several calls when `size` is smaller than what is left.
    if (leftoverCount_ > 0) {
        const uint32_t n = leftoverCount_ < size ? leftoverCount_ : size;
        std::memcpy(target, leftover_, n);
        leftover_ += n;
        leftoverCount_ -= n;
        return n;
    }
    long n;
    // Take what is ready without blocking first, so that a reader left unwoken is woken before
    // the thread sleeps in the socket.
    if (idle.Pending()) {
        // If the non-blocking receive gets data or a real error, that is returned. Only "nothing
        // ready" goes on to the 1 ms poll.
        do {
            n = recv(socket_, target, size, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
        pollfd ready{socket_, POLLIN, 0};
        // No byte arrived within the gap, so the reader is woken now rather than after the
        // blocking receive below, which may wait for the whole receive time-out.
        if (poll(&ready, 1, kWakeGapMs) <= 0) idle.Flush();
    }
    do {
        n = recv(socket_, target, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

namespace {

// A missing client reads as a failure. The callback flushes the idle wake-up only when one is
// pending.
long ReadClient(HttpClient* client, uint8_t* target, uint32_t size, IReceiveIdle& idle) {
    if (!client) return -1;
    return client->Read(target, size, [&idle] {
        if (idle.Pending()) idle.Flush();
    });
}

}  // namespace

long CClientBody::Receive(uint8_t* target, uint32_t size, IReceiveIdle& idle) {
    return ReadClient(client_, target, size, idle);
}

// A null URL is kept as an empty string, which later fails the URL path check.
CStreamConnection::CStreamConnection(StreamSession& session, const char* url, bool sockets)
    : session_(session), url_(url ? url : ""), sockets_(sockets) {}

CStreamConnection::~CStreamConnection() = default;

int CStreamConnection::Open() {
    if (sockets_) {
        SocketHttpResponse response;
        const int result = OpenSocket(nullptr, &response);
        // A -1 from the socket client (unusable URL, failed lookup, redirect) becomes
        // ERR_NET_OPEN. The other failure codes pass through unchanged.
        if (result != 0) return result == -1 ? ERR_NET_OPEN : result;
        // Ownership is taken at once, so every return below closes the socket.
        UniqueFd socket(response.socket);
        // The status is published before it is checked, so a refused answer's code is still
        // visible.
        session_.buffer.answerStatus.store(response.head.status);
        // A stream needs the video itself: an error page is no stream (page downloads, which
        // share the request, take any answer).
        if (response.head.status != 200) return ERR_NET_RESPONSE;
        contentLength_ = response.contentLength;
        Use(std::move(socket), response);
        return 0;
    }
    if (!FindUrlPath(url_.c_str())) return ERR_NET_URL;
    std::unique_ptr<HttpClient> client;
    const int result = OpenClient(nullptr, &client);
    if (result != 0) return result;
    session_.buffer.answerStatus.store(client->Status());
    if (client->Status() != 200) return ERR_NET_RESPONSE;
    uint64_t length = 0;
    // If ContentLength fails, the length is treated as unknown (0).
    if (!client->ContentLength(&length)) length = 0;
    contentLength_ = length;
    Use(std::move(client));
    return 0;
}

int CStreamConnection::Reopen(uint64_t offset, uint64_t total, uint64_t* repeated) {
    char range[64];
    // For example, offset 1000 gives "Range: bytes=1000-\r\n". Passing extra lines also turns off
    // the redirect message.
    std::snprintf(range, sizeof range, "Range: bytes=%" PRIu64 "-\r\n", offset);
    if (sockets_) {
        SocketHttpResponse response;
        // On any failure Use is not reached, so the previous socket or client stays installed.
        if (OpenSocket(range, &response) != 0) return -1;
        UniqueFd socket(response.socket);
        const HttpResponseHead& head = response.head;
        // A chunked body's Content-Length does not count as a length.
        if (!ContinuesTheStream(head.status, head.range, head.hasLength && !head.chunked,
                                head.contentLength, offset, total, repeated))
            return -1;
        Use(std::move(socket), response);
        return 0;
    }
    std::unique_ptr<HttpClient> client;
    if (OpenClient(range, &client) != 0) return -1;
    std::string rangeText;
    const HttpContentRange contentRange =
        client->Header("Content-Range", &rangeText)
            ? ParseContentRange(rangeText.data(), rangeText.size())
            : HttpContentRange{};
    uint64_t length = 0;
    const bool hasLength = client->ContentLength(&length);
    if (!ContinuesTheStream(client->Status(), contentRange, hasLength, length, offset, total,
                            repeated))
        return -1;
    Use(std::move(client));
    return 0;
}

int CStreamConnection::ReopenAtStart(uint64_t offset, uint64_t total) {
    // The start position goes into the URL's query, so no Range line is sent.
    const std::string url = UrlWithStartQuery(url_, offset);
    if (sockets_) {
        SocketHttpResponse response;
        if (OpenSocket(nullptr, &response, url.c_str()) != 0) return -1;
        UniqueFd socket(response.socket);
        const HttpResponseHead& head = response.head;
        if (!AnswersFromStart(head.status, head.hasLength && !head.chunked, head.contentLength,
                              offset, total))
            return -1;
        Use(std::move(socket), response);
    } else {
        std::unique_ptr<HttpClient> client;
        if (OpenClient(nullptr, &client, url.c_str()) != 0) return -1;
        uint64_t length = 0;
        const bool hasLength = client->ContentLength(&length);
        if (!AnswersFromStart(client->Status(), hasLength, length, offset, total)) return -1;
        Use(std::move(client));
    }
    // Use has already installed the new connection. The head bytes are read and checked here, so
    // they never reach the caller. A stale head makes the call fail with the new connection still
    // in place.
    return ConsumeFreshHead() ? 0 : -1;
}

namespace {
// Has nothing to flush, so ReceiveRaw goes straight to its blocking receive.
class NoPendingBytes final : public IReceiveIdle {
  public:
    bool Pending() const override { return false; }
    void Flush() override {}
};
}  // namespace

bool CStreamConnection::ConsumeFreshHead() {
    uint8_t head[PSEUDO_STREAM_HEAD_SIZE];
    size_t got = 0;
    NoPendingBytes idle;
    // A close or failure before all PSEUDO_STREAM_HEAD_SIZE bytes have arrived fails the check.
    while (got < sizeof head) {
        const long n = Receive(head + got, static_cast<uint32_t>(sizeof head - got), idle);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return IsFreshFlvHead(head, got);
}

int CStreamConnection::Reconnect() {
    // No extra line, but not the first request either: a redirect is no message now.
    if (sockets_) {
        SocketHttpResponse response;
        // The empty string adds no request line, but because it is not null it turns the redirect
        // message off.
        if (OpenSocket("", &response) != 0) return -1;
        UniqueFd socket(response.socket);
        if (response.head.status != 200) return -1;
        Use(std::move(socket), response);
        return 0;
    }
    std::unique_ptr<HttpClient> client;
    if (OpenClient(nullptr, &client) != 0 || client->Status() != 200) return -1;
    Use(std::move(client));
    return 0;
}

int CStreamConnection::OpenSocket(const char* extraLines, SocketHttpResponse* response,
                                  const char* url) {
    SocketHttpOptions options;
    options.extraLines = extraLines;
    // Only the first answer speaks to the user; a later one only fails to continue the stream.
    options.redirectMessage = extraLines == nullptr && url == nullptr;
    options.stop = &session_.buffer.stopRequested;
    return SocketHttpGet(session_.tuning.values, url ? url : url_.c_str(), response, options);
}

int CStreamConnection::OpenClient(const char* extraLines, std::unique_ptr<HttpClient>* client,
                                  const char* url) {
    *client = CreateHttpClient();
    // With no client, no request is sent.
    if (!*client) return ERR_NET_CONNECT;
    const std::string headers = std::string(kExtraHeaders) + (extraLines ? extraLines : "");
    HttpGetOptions options;
    options.userAgent = kUserAgent;
    options.extraHeaders = headers.c_str();
    const TuningConfig& tuning = session_.tuning.values;
    options.connectTimeoutMs = tuning.CONNECTION_OPEN_TIMEOUT;
    // Silence is bounded: by the time-outs when asked for, else by the stall window.
    options.receiveTimeoutMs = tuning.ENABLE_TIMEOUT_OPTION != 0 ? tuning.CONNECTION_READ_TIMEOUT
                                                                 : StreamStallWindowMs(tuning);
    options.stop = &session_.buffer.stopRequested;
    {
        // Interrupt reaches a request in progress through the client it is made on.
        std::lock_guard lock(mutex_);
        // After an Interrupt, no new request is started until ClearInterrupt.
        if (interrupted_) return ERR_NET_RESPONSE;
        // pending_ lets Interrupt abort this client while Get is still running, before Use
        // installs it.
        pending_ = client->get();
    }
    const int got = (*client)->Get(url ? url : url_.c_str(), options);
    {
        std::lock_guard lock(mutex_);
        pending_ = nullptr;
    }
    // Every client result other than the four named ones becomes ERR_NET_RESPONSE.
    switch (got) {
        case HTTP_OK:
            return 0;
        case HTTP_SETUP_FAILED:
            return ERR_NET_CONNECT;
        case HTTP_CONNECT_FAILED:
            return ERR_NET_OPEN;
        case HTTP_SEND_FAILED:
            return ERR_NET_SEND;
        default:
            return ERR_NET_RESPONSE;
    }
}

void CStreamConnection::Use(UniqueFd socket, const SocketHttpResponse& response) {
    // The leftover bytes are copied into the member buffer because CSocketBody keeps a pointer to
    // them, and `response` belongs to the caller.
    std::memcpy(leftover_, response.leftover, response.leftoverCount);
    std::lock_guard lock(mutex_);
    socket_ = std::move(socket);
    socketBody_ =
        CSocketBody(socket_.Get(), leftover_, response.leftoverCount, response.head.chunked);
    // A body without a length may be live: its silence is noticed after LIVE_STALL_TIMEOUT when
    // that is shorter than the receive time-out (the default is not).
    const int32_t liveStall = session_.tuning.extras.LIVE_STALL_TIMEOUT;
    // For example, LIVE_STALL_TIMEOUT 3000 with a read time-out of 10000 makes a length-less body
    // fail after 3 s of silence. A body with a known length keeps the read time-out.
    if (response.contentLength == 0 && liveStall > 0 &&
        liveStall < session_.tuning.values.CONNECTION_READ_TIMEOUT) {
        const timeval wait{liveStall / 1000, (liveStall % 1000) * 1000};
        (void)setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    // An Interrupt that arrived while this connection was opening ends it as soon as it is
    // installed.
    if (interrupted_) shutdown(socket_.Get(), SHUT_RDWR);
}

void CStreamConnection::Use(std::unique_ptr<HttpClient> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
    // As with the socket, a pending interrupt aborts the new client at once.
    if (interrupted_) client_->Abort();
}

// Reads without taking mutex_. Interrupt ends a read in progress through shutdown or Abort.
long CStreamConnection::Receive(uint8_t* target, uint32_t size, IReceiveIdle& idle) {
    if (sockets_) return socketBody_.Receive(target, size, idle);
    return ReadClient(client_.get(), target, size, idle);
}

void CStreamConnection::ClearInterrupt() {
    // Must be called before reopening after an Interrupt, or OpenClient refuses and Use aborts the
    // new connection.
    std::lock_guard lock(mutex_);
    interrupted_ = false;
}

void CStreamConnection::Interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    // shutdown wakes a receive blocked on the socket. The flag stays set, so connections installed
    // later are ended as well.
    if (socket_.Valid()) shutdown(socket_.Get(), SHUT_RDWR);
    if (client_) client_->Abort();
    if (pending_) pending_->Abort();
}
