#include "net/PageDownloader.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "net/ConnectionManager.h"
#include "net/SocketHttpGet.h"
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

constexpr const char* kOutOfMemory =
    "Not enough memory!!! Please quit other running applications and continue";
constexpr uint32_t kClientReadPiece = 1024;
// Without the time-out option the client still gives up on a silent server after this long, as the
// platform's own default does; a page download never waits for ever.
constexpr int kDefaultReceiveTimeoutMs = 30000;
constexpr int kReceiveRetryPauseMs = 50;

// The data connection is the device's, not a download's: one manager per process.
CConnectionManager& ConnectionManager() {
    static CConnectionManager manager;
    return manager;
}

char* DownloadWithClient(const TuningConfig& tuning, const char* address, uint32_t* length,
                         bool countFailure) {
    if (!FindUrlPath(address)) return nullptr;
    const std::unique_ptr<HttpClient> client = CreateHttpClient();
    if (!client) return nullptr;

    HttpGetOptions options;
    options.userAgent = "BriskPlayer";
    options.extraHeaders = "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
    options.connectTimeoutMs = tuning.CONNECTION_OPEN_TIMEOUT;
    options.receiveTimeoutMs =
        tuning.ENABLE_TIMEOUT_OPTION ? tuning.CONNECTION_READ_TIMEOUT : kDefaultReceiveTimeoutMs;

    char* block = nullptr;
    uint32_t total = 0;
    if (client->Get(address, options) == HTTP_OK && client->Status() == 200) {
        block = static_cast<char*>(std::calloc(PAGE_BLOCK_BYTES, 1));
        if (!block) {
            ShowMessageBox(kOutOfMemory, "Qelo Zy");
        } else {
            // One byte stays free for the terminating NUL; a larger body is cut there.
            while (total < PAGE_BLOCK_BYTES - 1) {
                const uint32_t room = std::min(kClientReadPiece, PAGE_BLOCK_BYTES - 1 - total);
                const long got = client->Read(reinterpret_cast<uint8_t*>(block) + total, room);
                if (got <= 0) break;
                total += static_cast<uint32_t>(got);
            }
        }
    }
    if (total == 0) {
        if (countFailure) g_failedDownloads.fetch_add(1);
        std::free(block);
        return nullptr;
    }
    block[total] = '\0';
    *length = total;
    return block;
}

char* DownloadWithSocket(const TuningConfig& tuning, const char* address, uint32_t* length) {
    SocketHttpResponse response;
    if (SocketHttpGet(tuning, address, &response) != 0) return nullptr;
    const UniqueFd socket(response.socket);
    uint32_t size = response.contentLength ? response.contentLength : PAGE_UNANNOUNCED_BYTES;
    size = std::min(size, PAGE_MAX_ANNOUNCED_BYTES);
    char* block = static_cast<char*>(std::malloc(size + PAGE_SOCKET_SLACK));
    if (!block) {
        ShowMessageBox(kOutOfMemory, "Zy");
        return nullptr;
    }
    uint32_t total = std::min(response.leftoverCount, size);
    std::memcpy(block, response.leftover, total);
    const uint32_t piece = tuning.INTERNET_BUFFER_READ_SIZE > 0
                               ? static_cast<uint32_t>(tuning.INTERNET_BUFFER_READ_SIZE)
                               : kClientReadPiece;
    int failures = 0;
    while (total < size) {
        const ssize_t got = recv(socket.Get(), block + total, std::min(piece, size - total), 0);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (++failures > tuning.LOOP_TCP_NO_OF_TIMES) break;
            SleepMs(kReceiveRetryPauseMs);
            continue;
        }
        failures = 0;
        total += static_cast<uint32_t>(got);
    }
    block[total] = '\0';
    *length = total;
    return block;
}

char* Download(const Tuning& tuning, const char* address, uint32_t* length, bool countFailure) {
    *length = 0;
    if (!address) return nullptr;
    // The result is not needed: the download succeeds or fails by itself.
    (void)ConnectionManager().Connect(std::string(address).substr(0, 1024));
    if (tuning.values.USE_TCP_BASED == 2) return DownloadWithSocket(tuning.values, address, length);
    return DownloadWithClient(tuning.values, address, length, countFailure);
}

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

uint32_t FailedDownloads() { return g_failedDownloads.load(); }
void CountFailedDownload() { g_failedDownloads.fetch_add(1); }
void SetFailedDownloadsForTesting(uint32_t count) { g_failedDownloads.store(count); }

char* DownloadToMemory(const Tuning& tuning, const char* address, uint32_t* length) {
    return Download(tuning, address, length, true);
}

char* DownloadToMemoryUncounted(const Tuning& tuning, const char* address, uint32_t* length) {
    return Download(tuning, address, length, false);
}

int DownloadToFile(const Tuning& tuning, const char* address, const char* name) {
    if (!name || !IsPlainFileName(name)) return -1;
    uint32_t length = 0;
    char* body = DownloadToMemory(tuning, address, &length);
    if (!body) return -1;
    const std::string folder = SettingsStore::ImagesFolder();
    (void)mkdir(folder.c_str(), 0755);  // the app folder normally has it already
    const bool written = ReplaceFileContents(folder + name, {std::string_view(body, length)});
    std::free(body);
    return written ? 0 : -1;
}
