// nginx on 127.0.0.1 serving one folder, started by a test with a configuration it writes into a
// temporary folder of its own (pid, logs and temporary paths there too), and stopped again by the
// destructor. Two locations serve the folder:
//   /range/  as nginx serves files: Range requests get 206;
//   /flv/    with the FLV module and ranges off: a Range gets the whole file (200), and a query of
//            "start=N" a fresh FLV header followed by the file's bytes from N.
#pragma once

#include <sys/types.h>

#include <string>

class NginxServer {
  public:
    // The nginx program, or empty when none is installed.
    static std::string Program();

    explicit NginxServer(const std::string& folder);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Listening and answering.
    bool Ok() const { return port_ > 0; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/range/" + name, and the same under /flv/.
    std::string RangeUrl(const std::string& name) const;
    std::string FlvUrl(const std::string& name) const;
    // The requests served so far (nginx's combined log format, a line each).
    std::string AccessLog() const;
    // Why it did not start: its error log, or what failed before it ran.
    std::string Errors() const;

  private:
    bool StartOn(int port);
    void Stop();

    std::string folder_;
    std::string home_;  // the configuration, pid, logs and temporary paths
    pid_t pid_ = -1;
    int port_ = 0;
    std::string failure_;
};
