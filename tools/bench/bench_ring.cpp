// Stream ring throughput with pacing off: a body served over a loopback socket, received by the
// network source's download thread into the ring, and pulled out in tag-sized blocks by a consumer
// that moves consumedPos as the player does. Reports bytes of stream per second for both
// transports, and, for comparison, what the curl command reaches on the same server
// ("curl_bytes_per_second").
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/DownloadThread.h"
#include "net/NetworkSource.h"
#include "platform/Thread.h"
#include "stream/StreamSession.h"
#include "stream/TuningConfig.h"

namespace {

constexpr size_t kBodyBytes = 64u << 20;

// Serves one body to every connection, one at a time.
class LoopbackServer {
  public:
    LoopbackServer() : body_(kBodyBytes) {
        for (size_t i = 0; i < body_.size(); ++i)
            body_[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listen_, 4) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackServer() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/bench.flv"; }

  private:
    void Run() {
        while (!stop_.load()) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
            bool ok = send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            for (size_t sent = 0; ok && sent < body_.size() && !stop_.load();) {
                const ssize_t n =
                    send(client, body_.data() + sent, body_.size() - sent, MSG_NOSIGNAL);
                ok = n > 0;
                if (ok) sent += static_cast<size_t>(n);
            }
            close(client);
        }
    }

    std::vector<uint8_t> body_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

LoopbackServer& Server() {
    static LoopbackServer server;
    return server;
}

// Takes blocks of the sizes the demultiplexer asks for and releases them as the player would.
class ConsumingSink : public IStreamParser {
  public:
    explicit ConsumingSink(StreamSession& session) : session_(session) {}
    void ReceiveData(int, const uint8_t* data, uint32_t got, uint32_t wanted, void*) override {
        if (got != wanted || got == 0) {
            ended = true;
            return;
        }
        StreamBuffer& stream = session_.buffer;
        stream.parserPosition.store(stream.parserPosition.load() + got);
        session_.SetConsumedPos(data);
        checksum += data[0] + data[got - 1];
        bytes += got;
    }
    void SourceFailed(int, int) override {}
    int ReadFileHeader() override { return 0; }
    int ReadNextTag() override { return 0; }

    bool ended = false;
    uint64_t bytes = 0;
    uint64_t checksum = 0;

  private:
    StreamSession& session_;
};

// Seconds the curl command takes to fetch `url` to /dev/null (its own transfer time), 0 on failure.
double CurlSeconds(const std::string& url, uint64_t* bytes) {
    const std::string command =
        "curl -s -o /dev/null -w '%{size_download} %{time_total}' '" + url + "'";
    double seconds = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        unsigned long long size = 0;
        if (std::fscanf(pipe, "%llu %lf", &size, &seconds) != 2) seconds = 0;
        *bytes = size;
        pclose(pipe);
    }
    return seconds;
}

// The real waits of the reader and the writer (their fixed values are upper bounds; progress of
// the other side ends them). Every iteration also fetches the body with the curl command (untimed),
// so that both figures see the same load on the machine; "vs_curl" is the ratio of the two rates.
void RingThroughput(benchmark::State& state, int useTcp) {
    Tuning tuning;
    tuning.values.USE_TCP_BASED = useTcp;
    tuning.values.INTERNET_BUFFER_READ_SIZE = 65536;
    tuning.values.INTERNET_READ_SLEEP = 0;
    StreamSession session(tuning);
    if (!session.AllocateRing()) {
        state.SkipWithError("no ring");
        return;
    }
    const std::string url = Server().Url();
    uint64_t total = 0;
    uint64_t curlBytes = 0;
    double curlSeconds = 0;
    double ourSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t fetched = 0;
        const double seconds = CurlSeconds(url, &fetched);
        if (seconds > 0 && fetched == kBodyBytes) {
            curlSeconds += seconds;
            curlBytes += fetched;
        }
        // Let the curl process's exit settle, as ours settles while curl starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CNetworkSource source(session);
        if (source.Open(url.c_str()) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        ConsumingSink sink(session);
        source.sink = &sink;
        // The demultiplexer reads on the playback thread, at the player's priority.
        std::thread reader([&] {
            const ThreadId self = CurrentThreadId();
            session.buffer.playerThread.store(self);
            SetThreadPriorityLevel(self, session.tuning.values.PLAYER_PRIORITY);
            for (uint32_t i = 0; !sink.ended; ++i)
                source.Read(1, nullptr, i % 2 ? 15 : 4000, nullptr);
            session.buffer.playerThread.store(0);
        });
        reader.join();
        benchmark::DoNotOptimize(sink.checksum);
        total += sink.bytes;
        source.Close();
        ourSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
    if (curlSeconds > 0 && ourSeconds > 0) {
        state.counters["curl_bytes_per_second"] = static_cast<double>(curlBytes) / curlSeconds;
        state.counters["vs_curl"] = (static_cast<double>(total) / ourSeconds) /
                                    (static_cast<double>(curlBytes) / curlSeconds);
    }
}

void BM_RingThroughputSockets(benchmark::State& state) { RingThroughput(state, 1); }
void BM_RingThroughputHttpClient(benchmark::State& state) { RingThroughput(state, 0); }

}  // namespace

BENCHMARK(BM_RingThroughputSockets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RingThroughputHttpClient)->Unit(benchmark::kMillisecond)->UseRealTime();
