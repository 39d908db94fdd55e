// Runs the real qelozy-service binary on a free port and talks to it over plain sockets.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct HttpAnswer {
    int status = -1;   // -1: no answer
    std::string head;  // status line and headers, up to and including the empty line
    std::string body;

    // Case-insensitive header lookup; "" when absent.
    std::string Header(const std::string& name) const {
        std::istringstream lines(head);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t colon = line.find(':');
            if (colon != name.size()) continue;
            bool same = true;
            for (size_t i = 0; i < colon && same; ++i) same = tolower(line[i]) == tolower(name[i]);
            if (!same) continue;
            size_t start = line.find_first_not_of(' ', colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
        return std::string();
    }
};

inline int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    timeval timeout{10, 0};  // a hung server fails the test instead of hanging it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    return fd;
}

inline HttpAnswer ParseAnswer(const std::string& raw) {
    HttpAnswer answer;
    size_t end = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return answer;
    answer.status = std::atoi(raw.c_str() + 9);
    answer.head = raw.substr(0, end + 4);
    answer.body = raw.substr(end + 4);
    return answer;
}

// Sends `request` as is to 127.0.0.1:port and reads until the server closes.
inline HttpAnswer SendRaw(int port, const std::string& request) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return HttpAnswer();
    std::string raw;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0)
            raw.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ParseAnswer(raw);
}

// GET of a raw target (sent exactly, neither normalised nor encoded), "Connection: close".
inline HttpAnswer HttpGet(int port, const std::string& target, const std::string& host = "") {
    std::string hostHeader = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
    return SendRaw(port, "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader +
                             "\r\nConnection: close\r\n\r\n");
}

// GET of an absolute "http://127.0.0.1:PORT/..." address; status -1 for any other address.
inline HttpAnswer HttpGetUrl(const std::string& url) {
    std::smatch m;
    static const std::regex kLoopbackUrl(R"(http://127\.0\.0\.1:(\d+)(/.*))");
    if (!std::regex_match(url, m, kLoopbackUrl)) return HttpAnswer();
    return HttpGet(std::stoi(m[1].str()), m[2].str());
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// A video file as the service sees it (it never decodes one): the FLV signature, version 1 and
// the audio and video flags, then `rest`.
inline std::string FakeFlv(const std::string& rest) { return std::string("FLV\x01\x05", 5) + rest; }

// A fresh folder under the temp folder, removed by the destructor.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qelozy-service-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

inline std::string ServiceBinary() {
    return std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-service";
}
inline std::string RepoPath(const std::string& relative) {
    return std::string(QELOZY_SOURCE_DIR) + "/" + relative;
}

inline int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One service process with its stdout and stderr in a log file. Killed by the destructor if it
// still runs.
class ServiceProcess {
  public:
    ~ServiceProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the service with `args` and waits for its first line. True once it listens; the port
    // is read from that line ("... http://ADDR:PORT ...").
    bool Start(const std::vector<std::string>& args) {
        logPath_ = logDir_.Path() + "/out.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> argvText{ServiceBinary()};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argvText) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        static const std::regex kListening(R"(^qelozy-service listening on http://\S+:(\d+) )");
        int64_t deadline = NowMs() + 20000;
        while (NowMs() < deadline) {
            std::string output = Output();
            std::smatch m;
            if (std::regex_search(output, m, kListening)) {
                port_ = std::stoi(m[1].str());
                return port_ > 0;
            }
            if (output.find('\n') != std::string::npos) return false;  // first line is an error
            if (waitpid(pid_, &exitStatus_, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }

    // The peak resident memory of the running process (VmHWM), in KiB; -1 when unknown.
    long PeakMemoryKb() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        }
        return -1;
    }

    // Waits until `text` occurs `count` times in the output. False after `timeoutMs`.
    bool WaitForOutput(const std::string& text, int count, int timeoutMs) const {
        int64_t deadline = NowMs() + timeoutMs;
        while (true) {
            std::string output = Output();
            int found = 0;
            for (size_t at = output.find(text); at != std::string::npos;
                 at = output.find(text, at + text.size())) {
                ++found;
            }
            if (found >= count) return true;
            if (NowMs() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Sends `signal` and waits up to `timeoutMs`. Returns the exit status, or -1 when the process
    // did not end in time (it is then killed). `elapsedMs` gets the time the exit took.
    int StopWith(int signal, int timeoutMs, int* elapsedMs = nullptr) {
        int64_t start = NowMs();
        kill(pid_, signal);
        int status = WaitExit(timeoutMs);
        if (elapsedMs != nullptr) *elapsedMs = static_cast<int>(NowMs() - start);
        return status;
    }

    // Waits for the process to end by itself; its exit status, or -1 on time-out (then killed).
    int WaitExit(int timeoutMs) {
        if (pid_ <= 0) return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
        int64_t deadline = NowMs() + timeoutMs;
        while (true) {
            if (waitpid(pid_, &exitStatus_, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
            }
            if (NowMs() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string Output() const { return ReadFile(logPath_); }

  private:
    TempDir logDir_;
    std::string logPath_;
    pid_t pid_ = -1;
    int port_ = -1;
    int exitStatus_ = 0;
};
