// A listener on 127.0.0.1 whose accept queue is full: further connects get no answer and hang
// until their own time-out.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Tick.h"

class UnansweredListener {
  public:
    UnansweredListener() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Backlog 0 asks for the smallest accept queue; nothing ever calls accept, so queued
        // connections stay.
        listen(listen_, 0);
        // Port 0 from the zeroed address let bind pick a free port; getsockname writes it back
        // into address, which the fillers then connect to.
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Fill the queue with connections nobody accepts.
        for (int i = 0; i < 4; ++i) {
            // Nonblocking, so connect returns at once whether or not the handshake completes.
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(s);
        }
        // Gives the handshakes 50 ms to settle into the queue before the constructor returns.
        SleepMs(50);
    }
    ~UnansweredListener() {
        // The fillers are closed before the listener.
        for (int s : fillers_) close(s);
        close(listen_);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;
    // No request is ever read here, so the path only makes the URL well formed.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v.flv"; }

  private:
    int listen_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};
