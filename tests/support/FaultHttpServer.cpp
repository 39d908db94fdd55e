#include "support/FaultHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
constexpr int kPollMs = 20;
}

FaultHttpServer::FaultHttpServer(std::vector<uint8_t> body, Mode mode)
    : body_(std::move(body)), mode_(mode) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        std::lock_guard lock(mutex_);
        stopping_.store(true);
    }
    stopCv_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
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

void FaultHttpServer::SetTrickle(size_t bytes, int intervalMs) {
    trickleBytes_.store(bytes);
    trickleIntervalMs_.store(intervalMs);
}

void FaultHttpServer::SetSendSize(size_t bytes) { sendSize_.store(bytes); }

std::string FaultHttpServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

bool FaultHttpServer::Pause(int ms) {
    std::unique_lock lock(mutex_);
    return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return stopping_.load(); });
}

void FaultHttpServer::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenSocket_, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const int client = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        connections_.fetch_add(1);
        std::lock_guard lock(mutex_);
        if (stopping_.load()) {
            close(client);
            break;
        }
        clientSockets_.push_back(client);
        clientThreads_.emplace_back([this, client] { Serve(client); });
    }
}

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

void FaultHttpServer::Serve(int socket) {
    // The request head.
    std::string request;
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
        lastRequest_ = request;
    }

    const size_t total = body_.size();
    std::string head;
    size_t bodyBytes = total;
    switch (mode_) {
        case Mode::Normal:
        case Mode::SlowTrickle:
        case Mode::SplitHead:
        case Mode::CloseAfterHalf:
        case Mode::StallMidBody:
            head = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: " +
                   std::to_string(total) + "\r\n\r\n";
            if (mode_ == Mode::CloseAfterHalf || mode_ == Mode::StallMidBody) bodyBytes = total / 2;
            break;
        case Mode::NoContentLength:
            head = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nConnection: close\r\n\r\n";
            break;
        case Mode::Redirect:
            head =
                "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere.flv\r\n"
                "Content-Length: 0\r\n\r\n";
            bodyBytes = 0;
            break;
        case Mode::NotFound:
            head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                   std::to_string(total) + "\r\n\r\n";
            break;
        case Mode::LongHead: {
            head = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: " +
                   std::to_string(total) + "\r\n";
            for (int i = 0; head.size() < 1100; ++i)
                head += "X-Padding-" + std::to_string(i) + ": " + std::string(40, 'p') + "\r\n";
            head += "\r\n";
            break;
        }
        case Mode::SilentHead:
            while (Pause(1000)) {
            }
            return;
    }

    const auto* headBytes = reinterpret_cast<const uint8_t*>(head.data());
    if (mode_ == Mode::SplitHead) {
        const size_t first = head.size() / 2;
        if (!SendAll(socket, headBytes, first) || !Pause(300)) return;
        if (!SendAll(socket, headBytes + first, head.size() - first)) return;
    } else if (mode_ == Mode::Normal || mode_ == Mode::NotFound || mode_ == Mode::LongHead ||
               mode_ == Mode::NoContentLength) {
        // Head and the first body bytes in one send, as servers commonly do.
        std::vector<uint8_t> first(head.begin(), head.end());
        const size_t lead = bodyBytes < 600 ? bodyBytes : 600;
        first.insert(first.end(), body_.begin(), body_.begin() + static_cast<long>(lead));
        if (!SendAll(socket, first.data(), first.size())) return;
        size_t sent = lead;
        while (sent < bodyBytes) {
            const size_t n = std::min(sendSize_.load(), bodyBytes - sent);
            if (!SendAll(socket, body_.data() + sent, n)) return;
            sent += n;
        }
        shutdown(socket, SHUT_WR);
        return;
    } else if (!SendAll(socket, headBytes, head.size())) {
        return;
    }

    size_t sent = 0;
    const bool trickle = mode_ == Mode::SlowTrickle;
    while (sent < bodyBytes) {
        const size_t step = trickle ? trickleBytes_.load() : sendSize_.load();
        const size_t n = std::min(step, bodyBytes - sent);
        if (!SendAll(socket, body_.data() + sent, n)) return;
        sent += n;
        if (trickle && !Pause(trickleIntervalMs_.load())) return;
    }
    if (mode_ == Mode::StallMidBody) {
        while (Pause(1000)) {
        }
        return;
    }
    shutdown(socket, SHUT_WR);
}
