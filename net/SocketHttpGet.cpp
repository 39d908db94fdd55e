#include "net/SocketHttpGet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/HostResolver.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "platform/posix/UniqueFd.h"
#include "stream/PlayerError.h"
#include "stream/TuningConfig.h"

const char HTTP_REQUEST_TEMPLATE[] =
    "GET %s HTTP/1.1\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-ms-application, "
    "application/vnd.ms-xpsdocument, application/xaml+xml, application/x-ms-xbap, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n"
    "Accept-Language: en-us\r\n"
    "UA-CPU: x86\r\n"
    "Host: %s\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; SLCC1; .NET CLR 2.0.50727; "
    "Media Center PC 5.0; .NET CLR 3.0.04506; .NET CLR 3.5.20404)\r\n"
    "Connection: Keep-Alive\r\n"
    "\r\n";

namespace {

constexpr int kSocketReceiveBufferBytes = 4 * 1024 * 1024;

// The decimal number at `text` (at most `count` bytes) in the manner of atol: leading blanks, an
// optional sign, digits up to the first other byte. Saturates instead of overflowing.
int64_t ParseDecimal(const char* text, size_t count) {
    size_t i = 0;
    while (i < count && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < count && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Offset of `needle` starting at an offset from 0 to count - length, or -1.
long FindBytes(const uint8_t* data, size_t count, const char* needle) {
    const size_t length = std::strlen(needle);
    if (count < length) return -1;
    for (size_t i = 0; i + length <= count; ++i) {
        if (std::memcmp(data + i, needle, length) == 0) return static_cast<long>(i);
    }
    return -1;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` (count bytes) equals the lower-case `name` in any case.
bool SameName(const char* text, size_t count, const char* name) {
    if (std::strlen(name) != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (LowerAscii(text[i]) != name[i]) return false;
    return true;
}

// The unsigned decimal number at text[*i..count); false when there is no digit. Saturates.
bool ParseUnsigned(const char* text, size_t count, size_t* i, uint64_t* value) {
    const size_t start = *i;
    *value = 0;
    for (; *i < count && text[*i] >= '0' && text[*i] <= '9'; ++*i) {
        if (*value < (uint64_t{1} << 60))
            *value = *value * 10 + static_cast<uint64_t>(text[*i] - '0');
    }
    return *i > start;
}

// Whether the comma-separated list `text` (count bytes) holds the lower-case `token`, in any case,
// blanks and parameters (";...") around it ignored.
bool HasToken(const char* text, size_t count, const char* token) {
    for (size_t start = 0; start < count;) {
        size_t end = start;
        while (end < count && text[end] != ',') ++end;
        size_t b = start;
        size_t e = end;
        while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
        for (size_t k = b; k < e; ++k) {
            if (text[k] == ';') {
                e = k;
                break;
            }
        }
        while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
        if (SameName(text + b, e - b, token)) return true;
        start = end + 1;
    }
    return false;
}

// The code of an "HTTP/x.y NNN ..." status line, or 0.
int StatusCode(const char* line, size_t count) {
    if (count < 5 || std::memcmp(line, "HTTP/", 5) != 0) return 0;
    size_t i = 5;
    while (i < count && line[i] != ' ') ++i;
    while (i < count && line[i] == ' ') ++i;
    if (i + 3 > count) return 0;
    int code = 0;
    for (size_t k = i; k < i + 3; ++k) {
        if (line[k] < '0' || line[k] > '9') return 0;
        code = code * 10 + (line[k] - '0');
    }
    return i + 3 == count || line[i + 3] == ' ' ? code : 0;
}

// Applies one header line (without its line break) to `head`.
void ApplyHeaderLine(const char* line, size_t count, HttpResponseHead* head) {
    const char* colon = static_cast<const char*>(std::memchr(line, ':', count));
    if (!colon) return;
    const size_t nameLength = static_cast<size_t>(colon - line);
    const char* value = colon + 1;
    const size_t valueLength = count - nameLength - 1;
    if (SameName(line, nameLength, "location")) {
        head->redirect = true;
    } else if (SameName(line, nameLength, "content-length") && !head->hasLength) {
        const int64_t number = ParseDecimal(value, valueLength);
        head->hasLength = true;
        head->contentLength = number <= 0 ? 0
                              : static_cast<uint64_t>(number) > HTTP_MAX_CONTENT_LENGTH
                                  ? HTTP_MAX_CONTENT_LENGTH
                                  : static_cast<uint64_t>(number);
    } else if (SameName(line, nameLength, "content-range") && !head->range.valid) {
        head->range = ParseContentRange(value, valueLength);
    } else if (SameName(line, nameLength, "transfer-encoding")) {
        head->chunked = head->chunked || HasToken(value, valueLength, "chunked");
    }
}

void SetMillisecondOption(int socket, int option, int milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    (void)setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv);
}

// How often waits look at the stop flag.
constexpr int kStopCheckMs = 50;

bool Stopped(const std::atomic<int32_t>* stop) { return stop && stop->load() != 0; }

enum class Wait { Ready, TimedOut, Stopped };

// Waits until `socket` is ready for `events`, at most `timeoutMs` (<= 0: no bound), looking at the
// stop flag every kStopCheckMs.
Wait WaitForSocket(int socket, short events, int timeoutMs, const std::atomic<int32_t>* stop) {
    const uint32_t start = GetTickCountMs();
    for (;;) {
        if (Stopped(stop)) return Wait::Stopped;
        int slice = kStopCheckMs;
        if (timeoutMs > 0) {
            const int left = timeoutMs - static_cast<int>(GetTickCountMs() - start);
            if (left <= 0) return Wait::TimedOut;
            if (left < slice) slice = left;
        }
        pollfd ready{socket, events, 0};
        const int result = poll(&ready, 1, slice);
        if (result > 0) return Wait::Ready;
        if (result < 0 && errno != EINTR) return Wait::TimedOut;
    }
}

// Connects within CONNECTION_OPEN_TIMEOUT: a full accept queue or a lost SYN would otherwise hold
// the caller for minutes, deaf to a stop.
bool ConnectWithin(int socket, const sockaddr_in& address, int timeoutMs,
                   const std::atomic<int32_t>* stop) {
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return false;
        if (WaitForSocket(socket, POLLOUT, timeoutMs, stop) != Wait::Ready) return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // Sends and receives block again, bounded by the socket's time-outs.
    return fcntl(socket, F_SETFL, flags) == 0;
}

// One receive of at most `size` bytes within CONNECTION_READ_TIMEOUT: the count, or -1 when it
// failed, timed out or was stopped (*stopped tells which).
ssize_t ReceiveOnce(int socket, uint8_t* buffer, size_t size, int timeoutMs,
                    const std::atomic<int32_t>* stop, bool* stopped) {
    const Wait wait = WaitForSocket(socket, POLLIN, timeoutMs, stop);
    *stopped = wait == Wait::Stopped;
    if (wait != Wait::Ready) return -1;
    for (;;) {
        const ssize_t got = recv(socket, buffer, size, MSG_DONTWAIT);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

const char* FindUrlPath(const char* url) {
    if (!url) return nullptr;
    const char* scheme = std::strstr(url, "://");
    if (!scheme) return nullptr;
    return std::strchr(scheme + 3, '/');
}

int ParseHostPort(const char* url, char* host, int* port) {
    *port = -1;
    host[0] = '\0';
    const char* path = FindUrlPath(url);
    if (!path) return ERR_NET_URL;
    const char* start = std::strstr(url, "://") + 3;
    const size_t length = static_cast<size_t>(path - start);
    if (length >= HTTP_TEXT_BUFFER_SIZE) return ERR_NET_URL;
    std::memcpy(host, start, length);
    host[length] = '\0';
    if (char* colon = std::strchr(host, ':')) {
        *colon = '\0';
        const int64_t value = ParseDecimal(colon + 1, std::strlen(colon + 1));
        *port = value < 0 || value > 0x7FFFFFFF ? 0 : static_cast<int>(value);
    } else {
        *port = 80;
    }
    return 0;
}

int BuildHttpRequest(char* buffer, size_t size, const char* path, const char* host,
                     const char* extraLines) {
    int length = std::snprintf(buffer, size, HTTP_REQUEST_TEMPLATE, path, host);
    const size_t extra = extraLines ? std::strlen(extraLines) : 0;
    if (length < 0 || static_cast<size_t>(length) + extra >= size) {
        if (size > 0) buffer[0] = '\0';
        return -1;
    }
    if (extra > 0) {
        // The template ends with the empty line: the extra lines go in front of it.
        char* const emptyLine = buffer + length - 2;
        std::memcpy(emptyLine, extraLines, extra);
        std::memcpy(emptyLine + extra, "\r\n", 3);
        length += static_cast<int>(extra);
    }
    return length;
}

HttpContentRange ParseContentRange(const char* value, size_t count) {
    HttpContentRange range;
    size_t i = 0;
    while (i < count && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (count - i < 6 || !SameName(value + i, 5, "bytes") || value[i + 5] != ' ') return range;
    i += 6;
    while (i < count && value[i] == ' ') ++i;
    if (!ParseUnsigned(value, count, &i, &range.first) || i >= count || value[i++] != '-' ||
        !ParseUnsigned(value, count, &i, &range.last) || i >= count || value[i++] != '/' ||
        range.last < range.first)
        return range;
    if (i < count && value[i] == '*') {
        range.total = 0;
    } else if (!ParseUnsigned(value, count, &i, &range.total) || range.last >= range.total) {
        return range;
    }
    range.valid = true;
    return range;
}

HttpResponseHead ParseHttpResponseHead(const uint8_t* data, size_t count) {
    HttpResponseHead head;
    const long end = FindBytes(data, count, "\r\n\r\n");
    // The head includes its empty line; body bytes are never taken for header lines.
    const size_t headCount = end >= 0 ? static_cast<size_t>(end) + 4 : count;
    const char* const text = reinterpret_cast<const char*>(data);
    bool statusLine = true;
    for (size_t start = 0; start < headCount;) {
        const char* lineBreak =
            static_cast<const char*>(std::memchr(text + start, '\n', headCount - start));
        const size_t next = lineBreak ? static_cast<size_t>(lineBreak - text) + 1 : headCount;
        size_t length = next - start - (lineBreak ? 1 : 0);
        if (length > 0 && text[start + length - 1] == '\r') --length;
        if (statusLine) {
            head.status = StatusCode(text + start, length);
            statusLine = false;
        } else {
            ApplyHeaderLine(text + start, length, &head);
        }
        start = next;
    }
    head.bodyOffset = end >= 0 ? static_cast<int>(end + 4) : -1;
    return head;
}

int SocketHttpGet(const TuningConfig& tuning, const char* url, SocketHttpResponse* response,
                  const SocketHttpOptions& options) {
    response->socket = -1;
    response->contentLength = 0;
    response->head = HttpResponseHead{};
    response->leftoverCount = 0;

    const char* pathStart = FindUrlPath(url);
    if (!pathStart) return -1;
    char path[HTTP_TEXT_BUFFER_SIZE];
    if (std::strlen(pathStart) >= sizeof path) return -1;
    std::strcpy(path, pathStart);
    char host[HTTP_TEXT_BUFFER_SIZE];
    int port = 0;
    if (ParseHostPort(url, host, &port) != 0) return -1;
    if (port <= 0 || port > 65535) return -1;
    char request[HTTP_TEXT_BUFFER_SIZE];
    const int requestLength =
        BuildHttpRequest(request, sizeof request, path, host, options.extraLines);
    if (requestLength < 0) return -1;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if ((host[0] >= 'A' && host[0] <= 'Z') || (host[0] >= 'a' && host[0] <= 'z')) {
        // The lookup counts towards opening the connection, and a Stop ends it at once.
        const ResolveResult resolved = ResolveHostWithin(host, &address.sin_addr, options.stop,
                                                         tuning.CONNECTION_OPEN_TIMEOUT);
        if (resolved == ResolveResult::Stopped || resolved == ResolveResult::TimedOut)
            return ERR_NET_CONNECT;
        if (resolved != ResolveResult::Found) return -1;
    } else if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        return -1;
    }

    UniqueFd holder(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!holder.Valid()) return -1;
    const int s = holder.Get();
    // The body is read in bursts by a thread that yields to playback: a deep receive buffer (set
    // before the connect, so that the window can use it) lets the server keep sending meanwhile.
    // The kernel caps it at its own maximum.
    const int receiveBuffer = kSocketReceiveBufferBytes;
    (void)setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (!ConnectWithin(s, address, tuning.CONNECTION_OPEN_TIMEOUT, options.stop))
        return ERR_NET_CONNECT;

    const int on = 1;
    (void)setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    (void)setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SetMillisecondOption(s, SO_SNDTIMEO, tuning.CONNECTION_SEND_TIMEOUT);
    SetMillisecondOption(s, SO_RCVTIMEO, tuning.CONNECTION_READ_TIMEOUT);

    ssize_t sent;
    do {
        sent = send(s, request, static_cast<size_t>(requestLength), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != requestLength) return ERR_NET_SEND;

    uint8_t received[1060] = {};
    bool stopped = false;
    const int readTimeoutMs = tuning.CONNECTION_READ_TIMEOUT;
    ssize_t count =
        ReceiveOnce(s, received, HTTP_HEAD_RECEIVE_MAX, readTimeoutMs, options.stop, &stopped);
    for (int retry = 0; count < 0 && !stopped && retry < tuning.LOOP_TCP_NO_OF_TIMES; ++retry)
        count =
            ReceiveOnce(s, received, HTTP_HEAD_RECEIVE_MAX, readTimeoutMs, options.stop, &stopped);
    if (count < 0) return ERR_NET_RESPONSE;

    const HttpResponseHead head = ParseHttpResponseHead(received, static_cast<size_t>(count));
    if (head.redirect) {
        if (options.redirectMessage) ShowMessageBox("Video information not available!!!", "Zy");
        return -1;
    }
    // A chunked body's length is unknown whatever Content-Length says (HTTP/1.1 gives the chunks
    // precedence; trusting both would let a server end the body twice).
    response->contentLength = head.chunked ? 0 : head.contentLength;
    response->head = head;
    if (head.bodyOffset < 0) return ERR_NET_RESPONSE;
    response->leftoverCount = static_cast<uint32_t>(count - head.bodyOffset);
    std::memcpy(response->leftover, received + head.bodyOffset, response->leftoverCount);
    response->socket = holder.Release();
    return 0;
}
