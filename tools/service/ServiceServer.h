// The demo service's HTTP server: routes, static content, request log.
//
// Threads: Start and Run on one thread; Stop from any thread (the signal watcher). httplib runs the
// handlers on its worker threads; they only read the catalog, which is fixed after Start.
//
// Every connection is bounded (GuardedServer, ConnectionStream): an idle connection is dropped
// after a second, the request must arrive whole within five seconds and small, and an answer
// that cannot move on for ten seconds is abandoned; 64 workers outlast a handful of clients that
// use those bounds to the full.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>

#include "tools/service/ContentCatalog.h"
#include "tools/service/GuardedServer.h"
#include "tools/service/LiveFlvLoop.h"
#include "tools/service/ServiceOptions.h"

class ServiceServer {
  public:
    ServiceServer();

    // Loads the content folder and binds the port. Returns the bound port, or -1 with `error`.
    int Start(const ServiceOptions& options, std::string* error);
    // Serves until Stop. Returns 0 after a requested stop, -1 when listening failed.
    int Run();
    // Safe from any thread, also before Run has started listening: Run then returns at once.
    void Stop();
    bool IsRunning() const { return server_.is_running(); }

    const std::string& ContentRoot() const { return contentRoot_; }

  private:
    void AddRoutes();
    void ServeFile(const httplib::Request& request, httplib::Response& response);
    // The endless live stream, paced in real time from the moment the client asked for it.
    void ServeLive(httplib::Response& response);
    void LogRequest(const httplib::Request& request, const httplib::Response& response);
    std::string BaseUrl(const httplib::Request& request) const;

    std::atomic<bool> stopping_{false};  // before server_, which watches it
    GuardedServer server_;
    ContentCatalog catalog_;
    LiveFlvLoop live_;  // the first video of the catalog that loops; fixed after Start
    std::string contentRoot_;
    std::string bindAddress_;
    int port_ = 0;
    std::mutex logMutex_;
};
