// A minimal HTTP client for one GET: the request is sent and the response head received by Get, the
// body is then pulled in pieces by Read on the same thread. Any thread may call Abort to make a
// pending or later Get/Read return at once (used to stop a download promptly).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct HttpGetOptions {
    const char* userAgent = nullptr;  // null: none
    // Extra request lines, each ending in CR LF (e.g. "Accept-Language: en-us\r\n"); null: none.
    const char* extraHeaders = nullptr;
    int connectTimeoutMs = 0;  // bound on name lookup + connect; <= 0: the library's default
    // Longest silence of the server, once connected, while waiting for head or body bytes; <= 0:
    // none (only Abort ends the wait). The request is small and its send is bounded by it as well.
    int receiveTimeoutMs = 0;
    // Looked at while Get and Read wait (at least every 50 ms): nonzero ends them like Abort.
    // Null: nothing to watch. Must outlive the client.
    const std::atomic<int32_t>* stop = nullptr;
};

enum HttpGetResult : int {
    HTTP_OK = 0,
    HTTP_SETUP_FAILED = 1,    // the client could not be set up or refused an option
    HTTP_CONNECT_FAILED = 2,  // bad URL, name lookup or connect failed or timed out
    HTTP_SEND_FAILED = 3,
    HTTP_NO_RESPONSE = 4,  // no complete response head (silence, closed connection, abort)
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // Sends a GET for `url` (http or https only; the URL's own port, 80 when none; redirects are
    // not followed) and waits for the complete response head. Call once per client.
    virtual int Get(const char* url, const HttpGetOptions& options) = 0;
    // The response status code (e.g. 200); 0 before a successful Get.
    virtual int Status() const = 0;
    // True and the announced body length if the response carried Content-Length.
    virtual bool ContentLength(uint64_t* length) const = 0;
    // True and the value (without the blanks around it) of the first header called `name` (any
    // case) in the final response head.
    virtual bool Header(const char* name, std::string* value) const = 0;
    // Up to `size` body bytes into `buffer`: the count (> 0), 0 at the end of the body, -1 on a
    // failure, a receive time-out or after Abort. Blocks until at least one byte is there; before
    // it starts waiting for the network it calls `beforeWait` (if set), so that a caller may hand
    // on what it gathered meanwhile.
    virtual long Read(uint8_t* buffer, size_t size, const std::function<void()>& beforeWait) = 0;
    long Read(uint8_t* buffer, size_t size) { return Read(buffer, size, {}); }
    // Any thread: ends a pending Get or Read promptly with failure; later calls fail too.
    virtual void Abort() = 0;
};

// The platform's client (libcurl). Null when it cannot be created.
std::unique_ptr<HttpClient> CreateHttpClient();
