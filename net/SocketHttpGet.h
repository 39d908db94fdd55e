// The socket HTTP client: one GET with a fixed request text over a plain TCP socket, and the
// parsing of the response head it receives in a single receive. Used by the network source and the
// page downloader.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "stream/TuningConfig.h"

// Limits of the fixed text buffers: a host, a path and a whole request must fit in this many bytes
// including the terminating NUL; longer ones are refused.
constexpr size_t HTTP_TEXT_BUFFER_SIZE = 1024;
// The response head must arrive in one receive of at most this many bytes.
constexpr size_t HTTP_HEAD_RECEIVE_MAX = 1023;

// The request; the first %s is the path, the second the host without port.
extern const char HTTP_REQUEST_TEMPLATE[];

// The '/' that starts the path of `url` (the first '/' after "://"), or null if either is missing.
const char* FindUrlPath(const char* url);

// Host and port of `url`: the text between "://" and the path's '/' goes to `host` (a buffer of
// HTTP_TEXT_BUFFER_SIZE bytes); a ':' in it ends the host and starts a decimal port, else the port
// is
// 80. Returns 0, or 37 with port -1 when "://" or the '/' is missing or the host text does not fit.
int ParseHostPort(const char* url, char* host, int* port);

// Fills HTTP_REQUEST_TEMPLATE into `buffer`, with `extraLines` (each ending in CR LF; null: none)
// put before the empty line that ends the request. The request length, or -1 if it does not fit in
// `size`.
int BuildHttpRequest(char* buffer, size_t size, const char* path, const char* host,
                     const char* extraLines = nullptr);

// A "Content-Range: bytes FIRST-LAST/TOTAL" value.
struct HttpContentRange {
    bool valid = false;
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t total = 0;  // 0 when the total is "*" (unknown)
};
// Parses the value of a Content-Range header (the text after the colon, up to `count` bytes).
HttpContentRange ParseContentRange(const char* value, size_t count);

// What the network source relies on in the bytes of the first receive. Header names are matched
// as HTTP defines them: a whole name at the start of a header line, in any case, followed by ':'.
// A larger announced length is taken as this (1 TiB): beyond any stream, far within 64 bits.
constexpr uint64_t HTTP_MAX_CONTENT_LENGTH = uint64_t{1} << 40;

struct HttpResponseHead {
    int status = 0;         // the status line's code; 0 when there is no "HTTP/" status line
    bool redirect = false;  // a Location header
    bool hasLength = false;
    // The first Content-Length value (at most HTTP_MAX_CONTENT_LENGTH); 0 when absent.
    uint64_t contentLength = 0;
    HttpContentRange range;  // the Content-Range header, if any
    // "Transfer-Encoding" names chunked: the body comes in chunks and any Content-Length is void.
    bool chunked = false;
    int bodyOffset = -1;  // offset after the empty line that ends the head; -1 if the head is cut
};

// Examines `count` received bytes. Only the head is searched: the bytes up to the empty line, or
// all of them when there is none. Pure; any input is safe.
HttpResponseHead ParseHttpResponseHead(const uint8_t* data, size_t count);

struct SocketHttpResponse {
    int socket = -1;             // the caller owns it (and closes it) after a success
    uint64_t contentLength = 0;  // 0 when the response announced none (or its body is chunked)
    HttpResponseHead head;
    // Body bytes that came with the head, for the first chunk of the download.
    uint8_t leftover[HTTP_HEAD_RECEIVE_MAX] = {};
    uint32_t leftoverCount = 0;
};

struct SocketHttpOptions {
    // Request lines added before the empty line (e.g. "Range: bytes=1000-\r\n"); null: none.
    const char* extraLines = nullptr;
    // While connecting and waiting for the head: a nonzero value gives up at once (the step's
    // failure code is returned). Null: nothing to watch.
    const std::atomic<int32_t>* stop = nullptr;
    // A redirect shows "Video information not available!!!"; false: it only fails.
    bool redirectMessage = true;
};

// With the values of `tuning`: connects to the host of `url` (at most CONNECTION_OPEN_TIMEOUT ms;
// <= 0: no bound), sends the GET and receives the response head once (with LOOP_TCP_NO_OF_TIMES
// further attempts while the receive fails). The socket carries the send and receive time-outs
// CONNECTION_SEND_TIMEOUT and CONNECTION_READ_TIMEOUT. Returns 0 with `response->socket` connected,
// whatever the status; otherwise the socket is closed and the result is -1 (unusable URL, name
// lookup or socket creation failed, or a redirect, which also shows "Video information not
// available!!!"), 32 (connect failed or timed out), 35 (send failed) or 36 (no complete head in the
// receive).
int SocketHttpGet(const TuningConfig& tuning, const char* url, SocketHttpResponse* response,
                  const SocketHttpOptions& options = {});
