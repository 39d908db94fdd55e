// The demo service stays available: clients that send slowly, stop reading, or send too much are
// bounded in time and memory, and told why where an answer can still reach them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "service/ServiceHarness.h"

namespace {

const std::string kPage = "/qelomedia3.0/help.html";
const std::string kBigVideo = "/qelomedia3.0/videos/big.flv";
constexpr size_t kBigSize = 64u << 20;

std::string GetRequest(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Reads until the service closes the connection (or the socket's 10 s receive bound passes).
std::string ReadUntilClosed(int fd) {
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) data.append(buffer, size_t(n));
    return data;
}

// Clients that send a request one byte every 3 s, all from one thread after the first byte.
class SlowClients {
  public:
    SlowClients(int port, int count) : connectedMs_(NowMs()) {
        for (int i = 0; i < count; ++i) {
            fds_.push_back(ConnectLoopback(port));
            send(fds_.back(), request_.data(), 1, MSG_NOSIGNAL);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowClients() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        for (int fd : fds_) close(fd);
    }
    const std::vector<int>& Fds() const { return fds_; }
    int64_t ConnectedMs() const { return connectedMs_; }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (size_t i = 1; i < request_.size(); ++i) {
            if (wake_.wait_for(lock, std::chrono::seconds(3), [this] { return stop_; })) return;
            // Fails quietly once the service has closed a connection.
            for (int fd : fds_) send(fd, &request_[i], 1, MSG_NOSIGNAL);
        }
    }

    const std::string request_ = GetRequest(kPage);
    int64_t connectedMs_;
    std::vector<int> fds_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

struct Upload {
    HttpAnswer answer;
    size_t sent = 0;
};

// Sends `head`, then the pieces `nextPiece` gives until it gives "", while watching for the
// answer; stops sending as soon as the answer comes.
Upload SendWhileListening(int port, const std::string& head,
                          const std::function<std::string()>& nextPiece) {
    Upload upload;
    int fd = ConnectLoopback(port);
    if (fd < 0) return upload;
    std::string pending = head;
    size_t offset = 0;
    bool more = true;
    std::string raw;
    for (int64_t deadline = NowMs() + 30000; NowMs() < deadline;) {
        if (offset == pending.size() && more) {
            pending = nextPiece();
            offset = 0;
            more = !pending.empty();
        }
        pollfd ready{fd, short(POLLIN | (offset < pending.size() ? POLLOUT : 0)), 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
            raw = ReadUntilClosed(fd);
            break;
        }
        ssize_t n =
            send(fd, pending.data() + offset, pending.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            offset += size_t(n);
            upload.sent += size_t(n);
        }
    }
    close(fd);
    upload.answer = ParseAnswer(raw);
    return upload;
}

class ServiceBounds : public ::testing::Test {
  protected:
    void SetUp() override {
        content_ = dir_.Path() + "/content";
        WriteFile(content_ + "/videos/a.flv", FakeFlv(std::string(4096, 'x')));
        std::string big = content_ + "/videos/big.flv";
        WriteFile(big, "FLV");
        std::filesystem::resize_file(big, kBigSize);
        ASSERT_TRUE(service_.Start({"--port", "0", "--content", content_})) << service_.Output();
    }

    TempDir dir_;
    std::string content_;
    ServiceProcess service_;
};

TEST_F(ServiceBounds, AnswersPromptlyWhileSlowAndNonReadingClientsHoldConnections) {
    const int port = service_.Port();
    // Clients that ask for a large video and never read it.
    std::vector<int> stalled;
    for (int i = 0; i < 8; ++i) {
        int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        std::string request = GetRequest(kBigVideo);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        stalled.push_back(fd);
    }
    SlowClients slow(port, 16);
    for (int fd : slow.Fds()) ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    for (int i = 0; i < 3; ++i) {
        int64_t start = NowMs();
        HttpAnswer page = HttpGet(port, kPage);
        EXPECT_EQ(page.status, 200);
        EXPECT_LT(NowMs() - start, 1000) << "request " << i;
    }

    // The request deadline ends each slow request with 408 a few seconds after it began.
    for (int fd : slow.Fds()) {
        std::string answer = ReadUntilClosed(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
    }
    EXPECT_LT(NowMs() - slow.ConnectedMs(), 9000);
    EXPECT_TRUE(service_.WaitForOutput("- - 408 0\n", 16, 1000)) << service_.Output();

    // The write deadline gives up on the clients that stopped reading: their workers are free
    // again and each connection ends long before the video does.
    EXPECT_TRUE(service_.WaitForOutput("GET " + kBigVideo + " 200 ", 8, 25000))
        << service_.Output();
    for (int fd : stalled) {
        std::string received = ReadUntilClosed(fd);
        EXPECT_EQ(received.rfind("HTTP/1.1 200 ", 0), 0u);
        EXPECT_LT(received.size(), kBigSize / 2);
        close(fd);
    }

    int elapsedMs = 0;
    EXPECT_EQ(service_.StopWith(SIGTERM, 5000, &elapsedMs), 0) << service_.Output();
    EXPECT_LT(elapsedMs, 2000);
}

TEST_F(ServiceBounds, RefusesLargeBodiesEarlyAndStaysSmall) {
    const std::string zeros(1 << 20, '\0');
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::string piece;  // repeated as the body
        size_t bodyLength;
        int status;
    };
    const Case cases[] = {
        {"POST announcing 256 MB",
         "POST " + kPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 268435456\r\n\r\n",
         zeros, 256u << 20, 413},
        {"GET announcing 256 MB",
         "GET " + kPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 268435456\r\n\r\n",
         zeros, 256u << 20, 413},
        {"POST with endless chunks",
         "POST " + kPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunk, 256u << 20, 413},
        // A small body is still read, and the request answered as before.
        {"POST with 1000 bytes",
         "POST " + kPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n",
         std::string(1000, 'b'), 1000, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t given = 0;
        Upload upload = SendWhileListening(service_.Port(), c.head, [&] {
            if (given >= c.bodyLength) return std::string();
            given += c.piece.size();
            return c.piece;
        });
        EXPECT_EQ(upload.answer.status, c.status) << upload.answer.head;
        // Refused after at most what the socket buffers hold, not after the whole body.
        EXPECT_LT(upload.sent, size_t(32) << 20);
    }
    long peakKb = service_.PeakMemoryKb();
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 50 * 1024);
    EXPECT_EQ(HttpGet(service_.Port(), kPage).status, 200);
}

TEST_F(ServiceBounds, RefusesOversizedHeads) {
    auto fields = [](int count, size_t valueSize) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "X-Field-" + std::to_string(i) + ": " + std::string(valueSize, 'v') + "\r\n";
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"60 fields", "GET " + kPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields(59, 10) + "\r\n",
         200},
        {"100 fields",
         "GET " + kPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields(99, 10) + "\r\n", 431},
        {"40 KB in five fields",
         "GET " + kPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields(5, 8000) + "\r\n", 431},
        {"40 KB request line",
         "GET " + kPage + "?q=" + std::string(40000, 'q') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         414},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer answer = SendRaw(service_.Port(), c.request);
        EXPECT_EQ(answer.status, c.status) << answer.head;
    }
    EXPECT_EQ(HttpGet(service_.Port(), kPage).status, 200);
}

}  // namespace
