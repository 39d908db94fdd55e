#include "net/PageDownloader.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "net/SocketHttpGet.h"
#include "platform/Connectivity.h"
#include "platform/HttpClient.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "platform/posix/UniqueFd.h"
#include "settings/DataFile.h"
#include "settings/SettingsStore.h"
#include "stream/TuningConfig.h"

namespace {

// The index of the current server: one per process, like the server list it indexes.
std::atomic<uint32_t> g_failedDownloads{0};
// Process-wide as the data connection itself is: every download of the process asks the same one.
std::atomic<Connectivity*> g_connectivity{nullptr};

constexpr const char* kOutOfMemory =
    "Not enough memory!!! Please quit other running applications and continue";
constexpr uint32_t kClientReadPiece = 1024;
// Without the time-out option the client still gives up on a silent server after this long, as the
// platform's own default does; a page download never waits for ever.
constexpr int kDefaultReceiveTimeoutMs = 30000;
constexpr int kReceiveRetryPauseMs = 50;

// Takes the room for a body of `size` bytes at once, so that reading never moves it; false, after
// telling the user, when there is no such memory.
bool ReserveBody(std::string* body, uint32_t size, const char* caption) {
    try {
        body->reserve(size);
        return true;
    } catch (const std::bad_alloc&) {
        ShowMessageBox(kOutOfMemory, caption);
        return false;
    }
}

// Lets `receive` write up to `room` bytes behind the body and keeps what it wrote; returns what
// `receive` returned (the byte count, 0 at the end, negative on failure).
template <typename Receive>
long ReceiveBehind(std::string* body, uint32_t room, Receive receive) {
    const std::size_t kept = body->size();
    body->resize(kept + room);
    const long got = receive(body->data() + kept, room);
    body->resize(kept + (got > 0 ? static_cast<std::size_t>(got) : 0));
    return got;
}

DownloadFailure ClientFailure(int result) {
    switch (result) {
        case HTTP_CONNECT_FAILED:
        case HTTP_SEND_FAILED:
        case HTTP_NO_RESPONSE:
            return DownloadFailure::Unreachable;
        default:
            return DownloadFailure::Unusable;
    }
}

MemoryDownload DownloadWithClient(const TuningConfig& tuning, const char* address,
                                  bool countFailure) {
    if (!FindUrlPath(address)) return {std::nullopt, DownloadFailure::Unusable};
    const std::unique_ptr<HttpClient> client = CreateHttpClient();
    if (!client) return {std::nullopt, DownloadFailure::Unusable};

    HttpGetOptions options;
    options.userAgent = "BriskPlayer";
    options.extraHeaders = "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
    options.connectTimeoutMs = tuning.CONNECTION_OPEN_TIMEOUT;
    options.receiveTimeoutMs =
        tuning.ENABLE_TIMEOUT_OPTION ? tuning.CONNECTION_READ_TIMEOUT : kDefaultReceiveTimeoutMs;

    // The transport's bound on a body: a larger one is cut there.
    constexpr uint32_t kBodyLimit = PAGE_BLOCK_BYTES - 1;
    std::string body;
    const int result = client->Get(address, options);
    DownloadFailure failure = ClientFailure(result);
    if (result == HTTP_OK) failure = DownloadFailure::NoContent;
    if (result == HTTP_OK && client->Status() == 200) {
        if (!ReserveBody(&body, kBodyLimit, "Qelo Zy")) failure = DownloadFailure::Unusable;
        while (failure == DownloadFailure::NoContent && body.size() < kBodyLimit) {
            const auto room =
                std::min(kClientReadPiece, kBodyLimit - static_cast<uint32_t>(body.size()));
            const long got = ReceiveBehind(&body, room, [&](char* into, uint32_t count) {
                return client->Read(reinterpret_cast<uint8_t*>(into), count);
            });
            if (got < 0 && body.empty()) failure = DownloadFailure::Unreachable;
            if (got <= 0) break;
        }
    }
    if (body.empty()) {
        if (countFailure) g_failedDownloads.fetch_add(1);
        return {std::nullopt, failure};
    }
    return {std::move(body), DownloadFailure::None};
}

MemoryDownload DownloadWithSocket(const TuningConfig& tuning, const char* address) {
    SocketHttpResponse response;
    // -1: the address or the socket could not be used (or a redirect, already told).
    if (const int result = SocketHttpGet(tuning, address, &response); result != 0)
        return {std::nullopt,
                result == -1 ? DownloadFailure::Unusable : DownloadFailure::Unreachable};
    const UniqueFd socket(response.socket);
    const uint32_t size = static_cast<uint32_t>(
        std::min<uint64_t>(response.contentLength ? response.contentLength : PAGE_UNANNOUNCED_BYTES,
                           PAGE_MAX_ANNOUNCED_BYTES));
    std::string body;
    if (!ReserveBody(&body, size, "Zy")) return {std::nullopt, DownloadFailure::Unusable};
    body.assign(reinterpret_cast<const char*>(response.leftover),
                std::min(response.leftoverCount, size));
    const uint32_t piece = tuning.INTERNET_BUFFER_READ_SIZE > 0
                               ? static_cast<uint32_t>(tuning.INTERNET_BUFFER_READ_SIZE)
                               : kClientReadPiece;
    int failures = 0;
    while (body.size() < size) {
        const auto room = std::min(piece, size - static_cast<uint32_t>(body.size()));
        const long got = ReceiveBehind(&body, room, [&](char* into, uint32_t count) {
            return static_cast<long>(recv(socket.Get(), into, count, 0));
        });
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (++failures > tuning.LOOP_TCP_NO_OF_TIMES) break;
            SleepMs(kReceiveRetryPauseMs);
            continue;
        }
        failures = 0;
    }
    return {std::move(body), DownloadFailure::None};
}

MemoryDownload Download(const Tuning& tuning, const char* address, bool countFailure) {
    if (!address) return {std::nullopt, DownloadFailure::Unusable};
    // The result is advice, except that a device without any network cannot download: saying so
    // at once spares the caller a connection time-out.
    if (Connectivity* connectivity = g_connectivity.load())
        if (connectivity->Connect(std::string(address).substr(0, 1024)) == kConnectNoNetwork)
            return {std::nullopt, DownloadFailure::Unreachable};
    if (tuning.values.USE_TCP_BASED == 2) return DownloadWithSocket(tuning.values, address);
    return DownloadWithClient(tuning.values, address, countFailure);
}

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

void SetConnectivity(Connectivity* connectivity) { g_connectivity.store(connectivity); }

uint32_t FailedDownloads() { return g_failedDownloads.load(); }
void CountFailedDownload() { g_failedDownloads.fetch_add(1); }
void SetFailedDownloadsForTesting(uint32_t count) { g_failedDownloads.store(count); }

std::optional<std::string> DownloadToMemory(const Tuning& tuning, const char* address) {
    return Download(tuning, address, true).body;
}

MemoryDownload DownloadToMemoryExplained(const Tuning& tuning, const char* address) {
    return Download(tuning, address, true);
}

std::optional<std::string> DownloadToMemoryUncounted(const Tuning& tuning, const char* address) {
    return Download(tuning, address, false).body;
}

int DownloadToFile(const Tuning& tuning, const char* address, const char* name) {
    if (!name || !IsPlainFileName(name)) return -1;
    const std::optional<std::string> body = DownloadToMemory(tuning, address);
    if (!body) return -1;
    const std::string folder = SettingsStore::ImagesFolder();
    (void)mkdir(folder.c_str(), 0755);  // the app folder normally has it already
    return ReplaceFileContents(folder + name, {*body}) ? 0 : -1;
}
