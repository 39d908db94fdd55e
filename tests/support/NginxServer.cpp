/*
 * Runs a private nginx on a loopback port for the length of a test. The constructor makes a
 * temporary home, checks that the program exists, and makes up to kStartAttempts tries on fresh
 * ports. StartOn writes the configuration, forks and execs nginx in the foreground, and polls
 * until the port accepts a connection or the child exits. Stop sends QUIT and falls back to KILL;
 * the destructor stops nginx and deletes the home. The URLs are built from port_, so they point at
 * the server only when Ok is true.
 */
#include "support/NginxServer.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Tick.h"

namespace {

// Another process can take a port after UnusedPort frees it and before nginx binds it, so each
// attempt picks a new port.
constexpr int kStartAttempts = 3;
// Also Stop's limit. At 10 ms a poll this allows up to 500 polls.
constexpr int kReadyWaitMs = 5000;

// A port nobody listens on now; nginx takes it a moment later (a clash is retried).
int UnusedPort() {
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. The
    // socket is then closed so nginx can bind the port. Any failure gives 0, and StartOn rejects
    // 0.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

bool Answers(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A completed TCP connect is enough to show that nginx listens; no request is sent.
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string NginxServer::Program() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

NginxServer::NginxServer(const std::string& folder) : folder_(folder) {
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the writable, NUL-terminated
    // copy made below.
    std::string pattern = (std::filesystem::temp_directory_path() / "qelozy-nginx-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        // port_ stays 0, so Ok is false and Errors returns this text instead of a log.
        failure_ = "no temporary folder";
        return;
    }
    home_ = buffer.data();
    if (Program().empty()) {
        failure_ = "nginx is not installed (scripts/setup.sh installs nginx-light)";
        return;
    }
    // A failed try may leave a child still running, for example after a timeout; Stop ends it so
    // the next port starts clean. The loop ends as soon as StartOn sets port_.
    for (int attempt = 0; attempt < kStartAttempts && port_ == 0; ++attempt)
        if (!StartOn(UnusedPort())) Stop();
}

NginxServer::~NginxServer() {
    Stop();
    std::error_code ignored;
    // home_ is empty only when mkdtemp failed, so there is nothing to remove.
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
}

bool NginxServer::StartOn(int port) {
    if (port == 0) return false;
    // As root nginx would hand its worker to "nobody", who may not read the test's folder.
    const std::string user = geteuid() == 0 ? "user root;\n" : "";
    // The file is rewritten on each try with the new port. "daemon off" keeps nginx in the
    // foreground, so pid_ is the master itself and waitpid can watch it. All temporary paths and
    // logs point into home_.
    std::ofstream(home_ + "/nginx.conf")
        << user << "daemon off;\nworker_processes 1;\npid " << home_ << "/nginx.pid;\n"
        << "error_log " << home_ << "/error.log;\nevents { worker_connections 64; }\n"
        << "http {\n  access_log " << home_ << "/access.log;\n"
        << "  client_body_temp_path " << home_ << "/body;\n  proxy_temp_path " << home_
        << "/proxy;\n  fastcgi_temp_path " << home_ << "/fastcgi;\n  uwsgi_temp_path " << home_
        << "/uwsgi;\n  scgi_temp_path " << home_ << "/scgi;\n"
        << "  types { video/x-flv flv; }\n  server {\n    listen 127.0.0.1:" << port << ";\n"
        << "    location /range/ { alias " << folder_ << "/; }\n"
        << "    location /flv/ { alias " << folder_ << "/; flv; max_ranges 0; }\n  }\n}\n";
    const std::string program = Program();
    const std::string errors = home_ + "/error.log";
    pid_ = fork();
    if (pid_ == 0) {
        execl(program.c_str(), program.c_str(), "-p", home_.c_str(), "-e", errors.c_str(), "-c",
              (home_ + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed; _exit ends the child without running the parent's exit
        // handlers.
        _exit(127);
    }
    if (pid_ < 0) return false;
    for (int waited = 0; waited < kReadyWaitMs; waited += 10) {
        // The child has already exited, for example on a port clash or a bad configuration. It is
        // reaped here and pid_ is cleared so that Stop does not signal a dead pid.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (Answers(port)) {
            port_ = port;
            return true;
        }
        SleepMs(10);
    }
    // On timeout pid_ is still set, and the constructor's Stop ends that nginx.
    return false;
}

void NginxServer::Stop() {
    // Covers a server that never started, a child already reaped, and a failed fork (which also
    // leaves -1).
    if (pid_ <= 0) return;
    // QUIT lets the master end its worker before it ends itself.
    kill(pid_, SIGQUIT);
    for (int waited = 0; waited < kReadyWaitMs; waited += 10) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        SleepMs(10);
    }
    // Still alive after the wait, so it is killed, and the blocking waitpid leaves no zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string NginxServer::RangeUrl(const std::string& name) const {
    // Before a successful start port_ is 0, so the URL names port 0.
    return "http://127.0.0.1:" + std::to_string(port_) + "/range/" + name;
}

std::string NginxServer::FlvUrl(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/flv/" + name;
}

std::string NginxServer::Errors() const {
    // Once nginx has been tried, its own error log explains the failure; earlier failures have
    // only failure_.
    return failure_.empty() ? ReadText(home_ + "/error.log") : failure_;
}

std::string NginxServer::AccessLog() const { return ReadText(home_ + "/access.log"); }
