/*
 * Adapts a nonblocking client socket to httplib's Stream while bounding time, size and progress.
 * Received bytes land in raw_; TakeHeadLine moves complete head lines into ready_ for httplib and
 * holds Range fields back in rangeValues_, and after the blank line the body goes from raw_ and
 * the socket straight to httplib up to the body limit. Every wait goes through WaitReady, which
 * polls in short slices against a deadline and the shared stopping flag and records a Fault when
 * it gives up. Close uses that fault and any unread input to choose between reset, drain and plain
 * close.
 */
#include "tools/service/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so that a stopping service is noticed promptly.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
// Size of one receive into raw_, and of the drain buffer in Close.
constexpr size_t kReceiveChunk = 8192;
// After an answer to a request whose body was not read: how long and how much is read away.
constexpr auto kLingerTime = std::chrono::milliseconds(1000);
constexpr size_t kLingerBytes = 1024 * 1024;

// "Range:" at the start of a header line, in any case; `value` gets the trimmed value.
bool IsRangeField(const std::string& line, std::string* value) {
    static const char kName[] = "range:";
    const size_t nameLength = sizeof(kName) - 1;
    // The colon must follow the name directly, so a line starting "Range :" is not matched and
    // goes on to httplib.
    if (line.size() < nameLength) return false;
    for (size_t i = 0; i < nameLength; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i]) return false;
    }
    size_t start = line.find_first_not_of(" \t", nameLength);
    // Trailing blanks and CR/LF go: "Range:   bytes=0-9\r\n" yields "bytes=0-9", and an empty
    // field yields an empty string.
    size_t end = line.find_last_not_of(" \t\r\n");
    *value = start == std::string::npos || end < start ? std::string()
                                                       : line.substr(start, end - start + 1);
    return true;
}

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    // Stays empty, and port unchanged, for families other than IPv4 and IPv6.
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int socket, const ConnectionLimits& limits,
                                   const std::atomic<bool>& stopping)
    : socket_(socket),
      limits_(limits),
      stopping_(stopping),
      requestDeadline_(Clock::now() + limits.request) {}

bool ConnectionStream::WaitReady(short events, Clock::time_point deadline, Fault onTimeout) const {
    while (true) {
        if (stopping_.load()) {
            fault_ = Fault::kStopped;
            return false;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            fault_ = onTimeout;
            return false;
        }
        auto wait = std::min<Clock::duration>(deadline - now, kWaitSlice);
        // Rounding up keeps a sub-millisecond remainder from becoming a zero timeout that would
        // spin until the deadline.
        auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        pollfd ready{socket_, events, 0};
        int rc = poll(&ready, 1, static_cast<int>(waitMs));
        // Errors and hang-ups count as ready: the receive or send that follows reports them.
        if (rc > 0) return true;
        // EINTR just repeats the loop; any other poll failure ends the connection.
        if (rc < 0 && errno != EINTR) {
            fault_ = Fault::kClosed;
            return false;
        }
    }
}

bool ConnectionStream::WaitForRequest() {
    // An idle connection waits at most firstByte, and never past the request deadline.
    auto deadline = std::min(Clock::now() + limits_.firstByte, requestDeadline_);
    return WaitReady(POLLIN, deadline, Fault::kIdle);
}

bool ConnectionStream::ReceiveMore() {
    char buffer[kReceiveChunk];
    while (true) {
        if (!WaitReady(POLLIN, requestDeadline_, Fault::kTimedOut)) return false;
        ssize_t n = recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            raw_.append(buffer, static_cast<size_t>(n));
            return true;
        }
        // A zero-byte receive means the client closed; other errors than these retryable ones do
        // too.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        fault_ = Fault::kClosed;
        return false;
    }
}

bool ConnectionStream::TakeHeadLine() {
    while (true) {
        size_t newline = raw_.find('\n');
        if (newline == std::string::npos) {
            // Without a newline, buffered bytes that already reach the limit cannot form a line
            // that fits, since its newline would exceed it.
            if (headBytes_ + raw_.size() >= limits_.maxHeadBytes) {
                fault_ = Fault::kHeadTooLarge;
                return false;
            }
            if (!ReceiveMore()) return false;
            continue;
        }
        size_t length = newline + 1;
        // With 32768 allowed and 32700 taken, even a complete 80-byte line fails.
        if (headBytes_ + length > limits_.maxHeadBytes) {
            fault_ = Fault::kHeadTooLarge;
            return false;
        }
        std::string line = raw_.substr(0, length);
        raw_.erase(0, length);
        headBytes_ += length;
        ++headLines_;
        // The first line is the request line: it counts toward the head size, not toward the field
        // limit.
        if (headLines_ > 1) {
            // As httplib reads it, only a bare CRLF ends the head.
            if (line == "\r\n") {
                headDone_ = true;
            } else {
                if (headLines_ - 1 > limits_.maxHeaderFields) {
                    fault_ = Fault::kHeadTooLarge;
                    return false;
                }
                std::string value;
                if (IsRangeField(line, &value)) {
                    rangeValues_.push_back(value);
                    // A Range line is consumed without being handed on; the loop takes the next
                    // line so read still returns data.
                    continue;
                }
            }
        }
        ready_ += line;
        return true;
    }
}

bool ConnectionStream::is_readable() const {
    // Buffered bytes count as readable without touching the socket.
    if (readyOffset_ < ready_.size() || !raw_.empty()) return true;
    return WaitReady(POLLIN, requestDeadline_, Fault::kTimedOut);
}

bool ConnectionStream::is_writable() const {
    // The stall deadline restarts on each call, so it bounds one wait without progress, not the
    // whole answer.
    return WaitReady(POLLOUT, Clock::now() + limits_.writeStall, Fault::kWriteStalled);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (size == 0) return 0;
    // During the head httplib gets one line at a time; the next is taken only once the previous
    // one is fully read.
    if (readyOffset_ == ready_.size() && !headDone_) {
        ready_.clear();
        readyOffset_ = 0;
        if (!TakeHeadLine()) return -1;
    }
    if (readyOffset_ < ready_.size()) {
        size_t n = std::min(size, ready_.size() - readyOffset_);
        std::memcpy(ptr, ready_.data() + readyOffset_, n);
        readyOffset_ += n;
        return static_cast<ssize_t>(n);
    }
    // The body: whatever followed the head, then the socket, up to the limit.
    if (bodyBytes_ >= limits_.maxBodyBytes) {
        fault_ = Fault::kBodyTooLarge;
        return -1;
    }
    if (raw_.empty() && !ReceiveMore()) return -1;
    // Caps each read to what the limit still allows: with 65536 allowed and 65000 read, at most
    // 536 more.
    size_t n = std::min({size, raw_.size(), limits_.maxBodyBytes - bodyBytes_});
    std::memcpy(ptr, raw_.data(), n);
    raw_.erase(0, n);
    bodyBytes_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    while (true) {
        if (stopping_.load()) {
            fault_ = Fault::kStopped;
            return -1;
        }
        // MSG_NOSIGNAL turns a send to a closed peer into an error rather than a signal; a partial
        // count is returned for httplib to send the rest.
        ssize_t n = send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            if (n > 0) wroteAnything_ = true;
            return n;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fault_ = Fault::kClosed;
            return -1;
        }
        if (!is_writable()) return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressOf(address, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressOf(address, ip, port);
    }
}

void ConnectionStream::Close() {
    bool unread = !raw_.empty();
    if (!unread) {
        char probe;
        // The peek does not wait; it only sees input already arrived.
        unread = recv(socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    if (fault_ == Fault::kWriteStalled) {
        // The client stopped reading: reset the connection rather than leave the unsent part of
        // the answer queued in the kernel for as long as the client keeps its window shut.
        linger abort{1, 0};
        // Zero linger makes close send a reset and discard what is queued.
        setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    } else if (unread && !stopping_.load()) {
        // Shutting down the write side ends the answer first; incoming bytes are then read away
        // until kLingerTime, kLingerBytes, end of stream or an error.
        shutdown(socket_, SHUT_WR);
        auto deadline = Clock::now() + kLingerTime;
        size_t drained = 0;
        char buffer[kReceiveChunk];
        while (drained < kLingerBytes && WaitReady(POLLIN, deadline, Fault::kTimedOut)) {
            ssize_t n = recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
            if (n > 0) drained += static_cast<size_t>(n);
        }
    }
    close(socket_);
    socket_ = -1;
}
