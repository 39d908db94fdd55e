// HttpClient on libcurl's multi interface, driven from the calling thread: Get and Read run
// curl_multi_perform/curl_multi_poll until the wanted bytes are there. Body bytes are written
// straight into the reader's buffer; when it is full the transfer pauses until the next Read, so
// no bytes pile up here and TCP flow control follows the reader's pace.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/crtdbg.h"
#include "platform/HttpClient.h"
#include "platform/Tick.h"

namespace {

// Longest single curl_multi_poll wait: bounds how late the stop flag, the receive timeout and
// beforeWait are checked; Abort wakes the poll at once instead.
constexpr int kPollSliceMs = 50;

// The first client built, on whatever thread, runs curl_global_init; call_once makes every later
// client skip it.
void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One client serves one transfer: Get adds the easy handle to the client's own multi handle and
// sets added_, and a second Get is then refused.
class CurlHttpClient : public HttpClient, public TrackedObject {
  public:
    CurlHttpClient() {
        GlobalInitOnce();
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
    }

    ~CurlHttpClient() override {
        if (multi_ && easy_ && added_) curl_multi_remove_handle(multi_, easy_);
        if (headers_) curl_slist_free_all(headers_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
    }

    bool Valid() const { return easy_ && multi_; }

    // Drives the transfer until the final head is in (HTTP_OK, Status and Header ready, body left
    // for Read); an abort, perform error or receive timeout gives HTTP_NO_RESPONSE, an early end
    // what MapFailure picks.
    int Get(const char* url, const HttpGetOptions& options) override {
        if (!Valid() || added_) return HTTP_SETUP_FAILED;
        receiveTimeoutMs_ = options.receiveTimeoutMs;
        stop_ = options.stop;
        if (options.extraHeaders) {
            const char* line = options.extraHeaders;
            // One list entry per CRLF-terminated line; empty lines are skipped and a last line
            // without CRLF still counts, so "A: 1\r\n\r\nB: 2" gives the entries "A: 1" and "B:
            // 2".
            while (*line) {
                const char* end = std::strstr(line, "\r\n");
                const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
                if (length > 0) {
                    std::string text(line, length);
                    curl_slist* grown = curl_slist_append(headers_, text.c_str());
                    if (!grown) return HTTP_SETUP_FAILED;
                    headers_ = grown;
                }
                line += length + (end ? 2 : 0);
            }
        }
        bool ok = curl_easy_setopt(easy_, CURLOPT_URL, url) == CURLE_OK;
        // A URL of any other scheme ends the transfer with CURLE_UNSUPPORTED_PROTOCOL, which
        // MapFailure reports as a connect failure.
        ok = ok && curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        // Readers take up to 64 KB at a time: receive as much per call.
        ok = ok && curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 65536L) == CURLE_OK;
        // Redirects are not followed: a 3xx head reaches the caller as its status, its Location
        // readable through Header.
        ok = ok && curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK;
        if (options.userAgent)
            ok = ok && curl_easy_setopt(easy_, CURLOPT_USERAGENT, options.userAgent) == CURLE_OK;
        if (headers_) ok = ok && curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK;
        if (options.connectTimeoutMs > 0)
            ok = ok && curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                                        static_cast<long>(options.connectTimeoutMs)) == CURLE_OK;
        if (!ok) return HTTP_SETUP_FAILED;
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return HTTP_SETUP_FAILED;
        added_ = true;

        // Progress here is any header callback, body callback or the connection becoming known;
        // each resets this clock.
        uint32_t lastProgress = GetTickCountMs();
        while (!headDone_) {
            if (Aborted()) return HTTP_NO_RESPONSE;
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) return HTTP_NO_RESPONSE;
            if (headDone_) break;
            // The transfer ended before a final head; even CURLE_OK maps to HTTP_NO_RESPONSE then.
            if (CheckDone()) return MapFailure(result_);
            // CONNECT_TIME_T reads 0 until a connection is made; its first non-zero reading counts
            // as progress, so the receive timeout runs from the connection and not from the start
            // of Get.
            if (!connected_) {
                curl_off_t connectTime = 0;
                curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connectTime);
                connected_ = connectTime > 0;
                if (connected_) progress_ = true;
            }
            if (progress_) {
                progress_ = false;
                lastProgress = GetTickCountMs();
            } else if (connected_ && receiveTimeoutMs_ > 0 &&
                       static_cast<int>(GetTickCountMs() - lastProgress) >= receiveTimeoutMs_) {
                // The receive timeout applies only once connected; the unsigned tick difference
                // survives the 32-bit wrap, e.g. last 0xFFFFFF00 and now 0x100 give 512 ms.
                return HTTP_NO_RESPONSE;
            }
            curl_multi_poll(multi_, nullptr, 0, kPollSliceMs, nullptr);
        }
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        status_ = static_cast<int>(code);
        return HTTP_OK;
    }

    int Status() const override { return status_; }

    // Case-insensitive match of "name:" at a stored line's start, first match wins, value trimmed
    // of spaces, tabs, CR and LF: "Content-Type:  text/html\r\n" asked as "content-type" gives
    // "text/html".
    bool Header(const char* name, std::string* value) const override {
        const size_t nameLength = std::strlen(name);
        for (const std::string& line : headLines_) {
            if (line.size() <= nameLength || line[nameLength] != ':' ||
                strncasecmp(line.data(), name, nameLength) != 0)
                continue;
            size_t begin = nameLength + 1;
            size_t end = line.size();
            while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
            while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' ||
                                   line[end - 1] == '\r' || line[end - 1] == '\n'))
                --end;
            *value = line.substr(begin, end - begin);
            return true;
        }
        return false;
    }

    // libcurl reports -1 when the length is unknown, so false means no length was announced or no
    // transfer was started.
    bool ContentLength(uint64_t* length) const override {
        curl_off_t value = -1;
        if (!added_ ||
            curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &value) != CURLE_OK ||
            value < 0)
            return false;
        *length = static_cast<uint64_t>(value);
        return true;
    }

    // Returns bytes copied (above 0), 0 at the body's end, or -1 on failure, abort or a call
    // before a successful Get; held bytes in pending_ go first, then those a resume releases, then
    // WaitForBody's.
    long Read(uint8_t* buffer, size_t size, const std::function<void()>& beforeWait) override {
        if (!added_ || !headDone_ || Aborted()) return -1;
        if (size == 0) return 0;
        if (pendingOffset_ < pending_.size()) return TakePending(buffer, size);
        // While target_ is set OnBody copies straight into buffer; it is cleared before returning
        // so a callback outside Read pauses instead of writing into a buffer the caller has taken
        // back.
        target_ = buffer;
        targetSize_ = size;
        direct_ = 0;
        long waited = 1;
        if (paused_) {
            // The bytes held back go to the callback again, most often before this returns.
            paused_ = false;
            if (curl_easy_pause(easy_, CURLPAUSE_CONT) != CURLE_OK) waited = -1;
        }
        if (waited > 0 && direct_ == 0 && pending_.empty()) waited = WaitForBody(beforeWait);
        target_ = nullptr;
        if (waited <= 0) return waited;
        if (Aborted()) return -1;
        if (direct_ > 0) return static_cast<long>(direct_);
        return TakePending(buffer, size);
    }

    // May be called from any thread: the flag is atomic and the wakeup ends a poll in progress, so
    // Get or Read return within one loop turn.
    void Abort() override {
        aborted_.store(true);
        if (multi_) curl_multi_wakeup(multi_);
    }

  private:
    // Body bytes go straight into the buffer of the Read in progress. What does not fit is left to
    // libcurl: the transfer pauses (so TCP flow control follows the reader) and the same bytes come
    // again when the next Read resumes it. Only a piece larger than a whole Read is split, its rest
    // kept for the next Read.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* client = static_cast<CurlHttpClient*>(self);
        const size_t bytes = size * count;
        client->progress_ = true;
        client->headDone_ = true;
        const size_t room = client->target_ ? client->targetSize_ - client->direct_ : 0;
        // With a 100-byte Read: a 60-byte piece is copied; a next 60-byte piece exceeds the 40
        // left and pauses; a first 150-byte piece fills the buffer, its last 50 going to pending_.
        if (bytes > room && (room == 0 || client->direct_ > 0)) {
            client->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        const size_t taken = bytes < room ? bytes : room;
        std::memcpy(client->target_ + client->direct_, data, taken);
        client->direct_ += taken;
        if (taken < bytes) {
            const auto* rest = reinterpret_cast<const uint8_t*>(data) + taken;
            client->pending_.assign(rest, rest + (bytes - taken));
            client->pendingOffset_ = 0;
        }
        return bytes;
    }

    // Cleared once emptied, so pending_.empty() means nothing is held; with 50 held, a 30-byte
    // Read takes 30 and the next takes 20.
    long TakePending(uint8_t* buffer, size_t size) {
        const size_t available = pending_.size() - pendingOffset_;
        const size_t n = available < size ? available : size;
        std::memcpy(buffer, pending_.data() + pendingOffset_, n);
        pendingOffset_ += n;
        if (pendingOffset_ == pending_.size()) {
            pending_.clear();
            pendingOffset_ = 0;
        }
        return static_cast<long>(n);
    }

    // libcurl calls this once per head line, including the status line and the blank line that
    // ends each head.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* client = static_cast<CurlHttpClient*>(self);
        const size_t bytes = size * count;
        client->progress_ = true;
        client->connected_ = true;
        if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            client->informational_ = bytes >= 10 && data[9] == '1';
            client->headLines_.clear();
        } else if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') ||
                   (bytes == 1 && data[0] == '\n')) {
            // The empty line ends a head; a 1xx head is followed by the real one.
            if (!client->informational_) client->headDone_ = true;
        } else if (!client->headDone_) {
            // Lines after the final head has ended are not stored, so Header sees only that head.
            client->headLines_.emplace_back(data, bytes);
        }
        return bytes;
    }

    // Drives the transfer until body bytes arrived (1), the body ended (0) or it failed (-1).
    long WaitForBody(const std::function<void()>& beforeWait) {
        uint32_t lastProgress = GetTickCountMs();
        for (;;) {
            if (Aborted()) return -1;
            if (finished_) return result_ == CURLE_OK ? 0 : -1;
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) return -1;
            // Bytes are returned before the end is checked, so a last piece that arrives with the
            // end is delivered first and the end comes with the next Read.
            if (direct_ > 0 || !pending_.empty()) return Aborted() ? -1 : 1;
            if (CheckDone()) return result_ == CURLE_OK ? 0 : -1;
            if (progress_) {
                progress_ = false;
                lastProgress = GetTickCountMs();
            } else if (receiveTimeoutMs_ > 0 &&
                       static_cast<int>(GetTickCountMs() - lastProgress) >= receiveTimeoutMs_) {
                return -1;
            }
            // Runs only when a turn produced nothing, just before blocking up to one slice.
            if (beforeWait) beforeWait();
            curl_multi_poll(multi_, nullptr, 0, kPollSliceMs, nullptr);
        }
    }

    // The caller's stop flag is only read, once each loop turn; non-zero means stop.
    bool Aborted() const { return aborted_.load() || (stop_ && stop_->load() != 0); }

    // True once the transfer has finished (result_ holds its outcome).
    bool CheckDone() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                finished_ = true;
                result_ = message->data.result;
            }
        }
        return finished_;
    }

    // For a transfer that ended before its head: resolve and connect errors, and a timeout before
    // any connection, give HTTP_CONNECT_FAILED; a send error HTTP_SEND_FAILED; anything else,
    // CURLE_OK too, HTTP_NO_RESPONSE.
    int MapFailure(CURLcode code) const {
        switch (code) {
            case CURLE_OK:
                return HTTP_NO_RESPONSE;
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_CONNECT:
                return HTTP_CONNECT_FAILED;
            case CURLE_OPERATION_TIMEDOUT:
                return connected_ ? HTTP_NO_RESPONSE : HTTP_CONNECT_FAILED;
            case CURLE_SEND_ERROR:
                return HTTP_SEND_FAILED;
            default:
                return HTTP_NO_RESPONSE;
        }
    }

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    bool added_ = false;
    bool headDone_ = false;
    bool informational_ = false;
    bool connected_ = false;
    bool progress_ = false;
    bool finished_ = false;
    bool paused_ = false;  // the write callback held bytes back
    CURLcode result_ = CURLE_OK;
    int status_ = 0;
    int receiveTimeoutMs_ = 0;
    const std::atomic<int32_t>* stop_ = nullptr;
    std::vector<std::string> headLines_;  // of the final head
    // The rest of a body piece larger than the Read that received it; pendingOffset_ marks what
    // was already taken.
    std::vector<uint8_t> pending_;
    // The buffer of the Read in progress (null outside Read) and the bytes stored in it directly.
    uint8_t* target_ = nullptr;
    size_t targetSize_ = 0;
    size_t direct_ = 0;
    size_t pendingOffset_ = 0;
    std::atomic<bool> aborted_{false};
};

}  // namespace

std::unique_ptr<HttpClient> CreateHttpClient() {
    std::unique_ptr<CurlHttpClient> client(new CurlHttpClient());
    if (!client || !client->Valid()) return nullptr;
    return client;
}
