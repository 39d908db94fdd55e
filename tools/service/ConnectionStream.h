// One client connection as httplib sees it, with the bounds a demo service needs so that no client
// can hold a worker or memory for long: the request must arrive in time and small, and the answer
// must keep moving.
//
// Threads: used by the one worker that serves the connection; `stopping` is read from any thread.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

struct ConnectionLimits {
    std::chrono::milliseconds firstByte{1000};    // an idle connection is dropped after this
    std::chrono::milliseconds request{5000};      // the whole request, head and body, from accept
    std::chrono::milliseconds writeStall{10000};  // an answer that cannot move on for this long
    size_t maxHeadBytes = 32 * 1024;              // request line and header fields together
    size_t maxHeaderFields = 64;
    size_t maxBodyBytes = 64 * 1024;
};

class ConnectionStream : public httplib::Stream {
  public:
    enum class Fault {
        kNone,
        kIdle,          // nothing arrived in time; the connection is dropped silently
        kClosed,        // the client closed or reset the connection
        kTimedOut,      // the request did not arrive in time
        kHeadTooLarge,  // too many bytes or fields in the head
        kBodyTooLarge,  // more body than allowed
        kWriteStalled,  // the client stopped reading the answer
        kStopped,       // the service is stopping
    };

    ConnectionStream(int socket, const ConnectionLimits& limits, const std::atomic<bool>& stopping);

    // Waits for the first byte of the request. False (with the fault set) when none comes.
    bool WaitForRequest();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return socket_; }

    Fault fault() const { return fault_; }
    size_t HeadLines() const { return headLines_; }  // complete lines of the head so far
    bool WroteAnything() const { return wroteAnything_; }
    // The values of the Range fields of the head. They are held back from httplib, whose own
    // range handling answers unsatisfiable and foreign ranges wrongly; the service plans ranges
    // itself.
    const std::vector<std::string>& RangeValues() const { return rangeValues_; }

    // Closes the connection. When request bytes are still unread, the answer is first let out
    // and the rest of the request read away for a short while, so that closing does not reset the
    // connection before the client has seen the answer. A client that stopped reading is reset.
    void Close();

  private:
    // Waits until the socket is ready for `events` or `deadline` passes; sets the fault and
    // returns false when it does not become ready (or the service stops).
    bool WaitReady(short events, std::chrono::steady_clock::time_point deadline,
                   Fault onTimeout) const;
    // Receives into `raw_` until the request deadline. False with the fault set.
    bool ReceiveMore();
    // Moves the next complete head line from `raw_` to what httplib is handed, dropping Range
    // fields. False with the fault set.
    bool TakeHeadLine();

    int socket_;
    ConnectionLimits limits_;
    const std::atomic<bool>& stopping_;
    std::chrono::steady_clock::time_point requestDeadline_;
    mutable Fault fault_ = Fault::kNone;

    std::string raw_;    // received, not yet looked at
    std::string ready_;  // looked at, waiting to be handed to httplib
    size_t readyOffset_ = 0;
    size_t headBytes_ = 0;
    size_t headLines_ = 0;
    bool headDone_ = false;
    size_t bodyBytes_ = 0;
    bool wroteAnything_ = false;
    std::vector<std::string> rangeValues_;
};
