// httplib's server with each connection served through a ConnectionStream, so that slow, silent
// or greedy clients are bounded, and with enough workers that a few such clients cannot take them
// all while their bounds run.
//
// Threads: httplib's accept loop hands each connection to one worker of the pool; the stop flag
// is shared with the owner.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>

#include "tools/service/ConnectionStream.h"

class GuardedServer : public httplib::Server {
  public:
    GuardedServer(const ConnectionLimits& limits, size_t workers,
                  const std::atomic<bool>& stopping);

    // Told the status of each answer the server writes itself when a request never got far
    // enough for httplib to answer it (its logger is not called then).
    void SetFaultLogger(std::function<void(int status)> logger) {
        faultLogger_ = std::move(logger);
    }

    // After binding: httplib listens with a queue of 5 pending connections, so that a burst of
    // clients connecting at once waits a second or more for the kernel to retry their handshakes.
    void WidenAcceptQueue();

  private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
    const std::atomic<bool>& stopping_;
    std::function<void(int status)> faultLogger_;
};
