// The demo service's HTTP server: routes, static content, request log.
//
// Threads: Start and Run on one thread; Stop from any thread (the signal watcher). httplib runs the
// handlers on its worker threads; they only read the catalog, which is fixed after Start.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>

#include "tools/service/ContentCatalog.h"
#include "tools/service/ServiceOptions.h"

class ServiceServer {
  public:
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
    void LogRequest(const httplib::Request& request, const httplib::Response& response);
    std::string BaseUrl(const httplib::Request& request) const;

    httplib::Server server_;
    ContentCatalog catalog_;
    std::string contentRoot_;
    std::string bindAddress_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex logMutex_;
};
