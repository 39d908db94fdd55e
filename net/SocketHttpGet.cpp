#include "net/SocketHttpGet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/MessageBox.h"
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

void SetMillisecondOption(int socket, int option, int milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    (void)setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv);
}

// -1 on failure (after EINTR retries), else the count.
ssize_t ReceiveOnce(int socket, uint8_t* buffer, size_t size) {
    for (;;) {
        const ssize_t got = recv(socket, buffer, size, 0);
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

int BuildHttpRequest(char* buffer, size_t size, const char* path, const char* host) {
    const int length = std::snprintf(buffer, size, HTTP_REQUEST_TEMPLATE, path, host);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        if (size > 0) buffer[0] = '\0';
        return -1;
    }
    return length;
}

HttpResponseHead ParseHttpResponseHead(const uint8_t* data, size_t count) {
    HttpResponseHead head;
    const long end = FindBytes(data, count, "\r\n\r\n");
    // The head includes its empty line; body bytes are never taken for header lines.
    const size_t headCount = end >= 0 ? static_cast<size_t>(end) + 4 : count;
    head.redirect = FindBytes(data, headCount, "Location: ") >= 0;
    const long length = FindBytes(data, headCount, "Content-Length: ");
    if (length >= 0) {
        const size_t digits = static_cast<size_t>(length) + 16;
        const int64_t value =
            ParseDecimal(reinterpret_cast<const char*>(data) + digits, headCount - digits);
        head.hasLength = true;
        head.contentLength = value <= 0           ? 0
                             : value > 0xFFFFFFFF ? 0xFFFFFFFFu
                                                  : static_cast<uint32_t>(value);
    }
    head.bodyOffset = end >= 0 ? static_cast<int>(end + 4) : -1;
    return head;
}

int SocketHttpGet(const char* url, SocketHttpResponse* response) {
    response->socket = -1;
    response->contentLength = 0;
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
    const int requestLength = BuildHttpRequest(request, sizeof request, path, host);
    if (requestLength < 0) return -1;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if ((host[0] >= 'A' && host[0] <= 'Z') || (host[0] >= 'a' && host[0] <= 'z')) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return -1;
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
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
    int result;
    do {
        result = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return ERR_NET_CONNECT;

    const int on = 1;
    (void)setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    (void)setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SetMillisecondOption(s, SO_SNDTIMEO, g_tuning.CONNECTION_SEND_TIMEOUT);
    SetMillisecondOption(s, SO_RCVTIMEO, g_tuning.CONNECTION_READ_TIMEOUT);

    ssize_t sent;
    do {
        sent = send(s, request, static_cast<size_t>(requestLength), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != requestLength) return ERR_NET_SEND;

    uint8_t received[1060] = {};
    ssize_t count = ReceiveOnce(s, received, HTTP_HEAD_RECEIVE_MAX);
    for (int retry = 0; count < 0 && retry < g_tuning.LOOP_TCP_NO_OF_TIMES; ++retry)
        count = ReceiveOnce(s, received, HTTP_HEAD_RECEIVE_MAX);
    if (count < 0) return ERR_NET_RESPONSE;

    const HttpResponseHead head = ParseHttpResponseHead(received, static_cast<size_t>(count));
    if (head.redirect) {
        ShowMessageBox("Video information not available!!!", "Zy");
        return -1;
    }
    response->contentLength = head.contentLength;
    if (head.bodyOffset < 0) return ERR_NET_RESPONSE;
    response->leftoverCount = static_cast<uint32_t>(count - head.bodyOffset);
    std::memcpy(response->leftover, received + head.bodyOffset, response->leftoverCount);
    response->socket = holder.Release();
    return 0;
}
