/*
 * Serves one fixed body over loopback TCP and misbehaves on purpose, one thread per connection.
 * The constructor binds an ephemeral port and starts AcceptLoop. AcceptLoop gives each accepted
 * socket a mode by its connection index and records the socket and its thread under mutex_. Serve
 * reads and records the request head, works out the byte window [from, to) from a Range or start=
 * query, builds the head for its mode and sends through SendAll. SendAll and Pause both react to
 * stopping_, so the destructor's flag and notify_all end every thread within about one poll
 * interval.
 */
#include "support/FaultHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {
// Every poll waits at most this long, so each loop re-checks stopping_ at least every 20 ms.
constexpr int kPollMs = 20;
}

FaultHttpServer::FaultHttpServer(std::vector<uint8_t> body, Mode mode)
    : body_(std::move(body)), modes_{mode} {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On any setup failure listenSocket_ stays -1, so Ok() is false and no accept thread starts.
    if (s < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(s);
        return;
    }
    listenSocket_ = s;
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

FaultHttpServer::~FaultHttpServer() {
    {
        // Setting the flag under mutex_ means a Pause cannot test its predicate, miss this store
        // and then sleep through the notify.
        std::lock_guard lock(mutex_);
        stopping_.store(true);
    }
    stopCv_.notify_all();
    // Joining the accept thread first guarantees clientSockets_ and clientThreads_ stop growing
    // before they are taken.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Descriptors are only shut down here and closed after the joins, so no serving thread can
        // write to a reused descriptor number.
        for (int s : clientSockets_) shutdown(s, SHUT_RDWR);
        threads.swap(clientThreads_);
    }
    for (auto& t : threads) t.join();
    for (int s : clientSockets_) close(s);
    if (listenSocket_ >= 0) close(listenSocket_);
}

std::string FaultHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FaultHttpServer::SetModes(std::vector<Mode> modes) {
    std::lock_guard lock(mutex_);
    // An empty list is ignored, which keeps modes_ non-empty so AcceptLoop's modes_.size() - 1
    // cannot wrap.
    if (!modes.empty()) modes_ = std::move(modes);
}

void FaultHttpServer::SetRanges(bool honour) { ranges_.store(honour); }
void FaultHttpServer::SetStartQuery(bool honour) { startQuery_.store(honour); }

void FaultHttpServer::SetDropAt(size_t offset) { dropAt_.store(offset); }

void FaultHttpServer::SetTrickle(size_t bytes, int intervalMs) {
    trickleBytes_.store(bytes);
    trickleIntervalMs_.store(intervalMs);
}

void FaultHttpServer::SetChunks(ChunkWriter writer, int pauseMs) {
    std::lock_guard lock(mutex_);
    chunkWriter_ = std::move(writer);
    chunkPauseMs_ = pauseMs;
}

void FaultHttpServer::SetSendSize(size_t bytes) { sendSize_.store(bytes); }

std::string FaultHttpServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
}

std::vector<std::string> FaultHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FaultHttpServer::Pause(int ms) {
    std::unique_lock lock(mutex_);
    // wait_for returns true once stopping_ is set, so the negation is true only when the full
    // delay elapsed.
    return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return stopping_.load(); });
}

void FaultHttpServer::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenSocket_, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const int client = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Every accepted connection is counted, including one closed during shutdown. With modes
        // {A, B}, index 0 gets A, 1 gets B, and 5 also gets B.
        const int index = connections_.fetch_add(1);
        std::lock_guard lock(mutex_);
        // Re-checked under the lock so no client thread is added once the destructor has set
        // stopping_.
        if (stopping_.load()) {
            close(client);
            break;
        }
        const Mode mode = modes_[std::min(static_cast<size_t>(index), modes_.size() - 1)];
        clientSockets_.push_back(client);
        clientThreads_.emplace_back([this, client, mode] { Serve(client, mode); });
    }
}

// Sends without blocking after poll reports space, advancing past partial sends. It returns false
// on stop or a hard error such as a reset peer, and MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE.
bool FaultHttpServer::SendAll(int socket, const uint8_t* data, size_t size) {
    while (size > 0) {
        if (stopping_.load()) return false;
        pollfd p{socket, POLLOUT, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

namespace {

// N of a "Range: bytes=N-" line (any case), or -1.
long long RangeStart(const std::string& request) {
    // Lowercasing makes the header name case-insensitive. The leading CRLF in the name means it
    // must begin a header line. atoll stops at the dash, so "bytes=500-" yields 500.
    std::string lower(request);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string name = "\r\nrange: bytes=";
    const size_t at = lower.find(name);
    if (at == std::string::npos) return -1;
    return std::atoll(lower.c_str() + at + name.size());
}

// N of a "start=N" in the request line's query, or -1.
long long StartQuery(const std::string& request) {
    // Only the request line is searched, never the headers.
    const std::string line = request.substr(0, request.find("\r\n"));
    const size_t query = line.find('?');
    if (query == std::string::npos) return -1;
    for (size_t at = line.find("start=", query); at != std::string::npos;
         at = line.find("start=", at + 1)) {
        // The preceding character must be '?' or '&', so "restart=5" does not match. at is always
        // past query here, so at - 1 is in range.
        const char before = line[at - 1];
        if (before == '?' || before == '&') return std::atoll(line.c_str() + at + 6);
    }
    return -1;
}

}  // namespace

void FaultHttpServer::Serve(int socket, Mode mode) {
    // The request head.
    std::string request;
    // The head is capped at 64 KiB and is served even without its blank line at that size. A
    // closed or failed recv ends the connection unrecorded.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        if (stopping_.load()) return;
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        char buffer[4096];
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<size_t>(got));
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    const size_t total = body_.size();
    // The stream bytes [from, to) go out; a Range moves `from`, the mode may cut `to`.
    size_t from = 0;
    size_t to = total;
    const long long rangeStart = ranges_.load() ? RangeStart(request) : -1;
    // A Range at or past the body's end is ignored and answered with a full 200.
    const bool partial = rangeStart >= 0 && static_cast<size_t>(rangeStart) < total;
    if (partial) from = static_cast<size_t>(rangeStart);
    // A pseudo-streaming answer: a fresh FLV head, then the body from N (it counts as body bytes).
    const long long queryStart = startQuery_.load() && !partial ? StartQuery(request) : -1;
    std::string freshHead;
    // start=0 adds no fresh head. With total 1000 and start=400, from becomes 400 and
    // Content-Length is 13 + 600 = 613.
    if (queryStart > 0 && static_cast<size_t>(queryStart) < total) {
        from = static_cast<size_t>(queryStart);
        freshHead = std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13);
    }
    const std::string length =
        "Content-Length: " + std::to_string(freshHead.size() + total - from) + "\r\n";
    // Range 500 of a 1000-byte body gives "Content-Range: bytes 500-999/1000".
    const std::string okHead =
        partial
            ? "HTTP/1.1 206 Partial Content\r\nContent-Type: video/x-flv\r\nContent-Range: bytes " +
                  std::to_string(from) + "-" + std::to_string(total - 1) + "/" +
                  std::to_string(total) + "\r\n" + length
            : "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n" + length;
    std::string head;
    switch (mode) {
        case Mode::Normal:
        case Mode::SlowTrickle:
        case Mode::SplitHead:
        case Mode::HeadOnly:
        case Mode::HeadThenSilence:
            head = okHead + "\r\n" + freshHead;
            break;
        case Mode::CloseAfterHalf:
        case Mode::StallMidBody:
            head = okHead + "\r\n";
            // to is a stream offset, so a Range starting past the half leaves to < from; the clamp
            // below then sends no body.
            to = total / 2;
            break;
        case Mode::DropAt:
            head = okHead + "\r\n";
            to = std::min(dropAt_.load(), total);
            break;
        case Mode::ContentLocation:
            head = okHead + "Content-Location: /elsewhere/video.flv\r\n\r\n";
            break;
        case Mode::DecoyLength:
            head =
                "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nX-Original-Content-Length: "
                "30000\r\nContent-Length: " +
                std::to_string(total) + "\r\n\r\n";
            // These modes ignore any Range and send from the start under their own head.
            from = 0;
            break;
        case Mode::NoContentLength:
            head = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nConnection: close\r\n\r\n";
            from = 0;
            break;
        case Mode::Redirect:
            head =
                "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere.flv\r\n"
                "Content-Length: 0\r\n\r\n";
            to = 0;
            break;
        case Mode::NotFound:
        case Mode::ServerError:
            head = std::string(mode == Mode::NotFound ? "HTTP/1.1 404 Not Found"
                                                      : "HTTP/1.1 500 Internal Server Error") +
                   "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(total) +
                   "\r\n\r\n";
            from = 0;
            break;
        case Mode::LongHead: {
            head = okHead;
            // Each padding line is about 55 bytes, added until the head passes 1100 bytes; the
            // blank line comes after.
            for (int i = 0; head.size() < 1100; ++i)
                head += "X-Padding-" + std::to_string(i) + ": " + std::string(40, 'p') + "\r\n";
            head += "\r\n";
            break;
        }
        case Mode::SilentHead:
            // The connection stays open and unanswered until the server stops.
            while (Pause(1000)) {
            }
            return;
        case Mode::RefuseAtOnce:
            shutdown(socket, SHUT_RDWR);
            return;
        case Mode::Chunked: {
            ChunkWriter writer;
            int pauseMs = 0;
            {
                std::lock_guard lock(mutex_);
                // The writer is copied under the lock, so a later SetChunks does not change a
                // connection already writing.
                writer = chunkWriter_;
                pauseMs = chunkPauseMs_;
            }
            const std::string chunkedHead =
                "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nTransfer-Encoding: "
                "chunked\r\n\r\n";
            if (!SendAll(socket, reinterpret_cast<const uint8_t*>(chunkedHead.data()),
                         chunkedHead.size()))
                return;
            std::string wire;
            // When the writer returns false its last piece stays in wire and goes out below. A
            // null writer sends only the head.
            for (size_t index = 0; writer && writer(body_, index, &wire); ++index) {
                if (!SendAll(socket, reinterpret_cast<const uint8_t*>(wire.data()), wire.size()))
                    return;
                if (pauseMs > 0 && !Pause(pauseMs)) return;
                wire.clear();
            }
            if (!wire.empty() &&
                !SendAll(socket, reinterpret_cast<const uint8_t*>(wire.data()), wire.size()))
                return;
            // The half-close is what ends the chunked response on the wire.
            shutdown(socket, SHUT_WR);
            return;
        }
    }
    if (mode == Mode::HeadOnly || mode == Mode::HeadThenSilence) to = from;
    // Keeps to - from from wrapping below zero for cut or empty bodies.
    if (to < from) to = from;

    const auto* headBytes = reinterpret_cast<const uint8_t*>(head.data());
    if (mode == Mode::SplitHead) {
        // The first half, a 300 ms pause, then the rest; a stop during the pause abandons the
        // connection.
        const size_t first = head.size() / 2;
        if (!SendAll(socket, headBytes, first) || !Pause(300)) return;
        if (!SendAll(socket, headBytes + first, head.size() - first)) return;
    } else if (mode == Mode::SlowTrickle || mode == Mode::StallMidBody ||
               mode == Mode::CloseAfterHalf || mode == Mode::HeadThenSilence) {
        if (!SendAll(socket, headBytes, head.size())) return;
    } else {
        // Head and the first body bytes in one send, as servers commonly do.
        std::vector<uint8_t> first(head.begin(), head.end());
        // At most 600 body bytes ride with the head. With 200 body bytes left, all go here and the
        // loop below is skipped.
        const size_t lead = std::min<size_t>(to - from, 600);
        first.insert(first.end(), body_.begin() + static_cast<long>(from),
                     body_.begin() + static_cast<long>(from + lead));
        if (!SendAll(socket, first.data(), first.size())) return;
        from += lead;
    }

    const bool trickle = mode == Mode::SlowTrickle;
    while (from < to) {
        // Trickle defaults to 512 bytes every 20 ms; other modes send 16384-byte pieces unless
        // SetSendSize changes that.
        const size_t step = trickle ? trickleBytes_.load() : sendSize_.load();
        const size_t n = std::min(step, to - from);
        if (!SendAll(socket, body_.data() + from, n)) return;
        from += n;
        if (trickle && !Pause(trickleIntervalMs_.load())) return;
    }
    // Having announced more than it sent, the connection is held open silently until the server
    // stops.
    if (mode == Mode::StallMidBody || mode == Mode::HeadThenSilence) {
        while (Pause(1000)) {
        }
        return;
    }
    // The half-close marks the body's end, which NoContentLength relies on. The descriptor itself
    // is closed only by the destructor.
    shutdown(socket, SHUT_WR);
}
