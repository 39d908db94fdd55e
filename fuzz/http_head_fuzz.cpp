// The response-head rules of the socket HTTP client over arbitrary received bytes, and the URL
// splitting over arbitrary text: results must stay inside the input and the fixed buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/SocketHttpGet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The head arrives in one receive of at most 1,023 bytes, but the parser must take any count.
    const HttpResponseHead head = ParseHttpResponseHead(data, size);
    if (head.bodyOffset != -1 &&
        (head.bodyOffset < 4 || static_cast<size_t>(head.bodyOffset) > size))
        std::abort();
    if (head.bodyOffset >= 0 && std::memcmp(data + head.bodyOffset - 4, "\r\n\r\n", 4) != 0)
        std::abort();
    if (!head.hasLength && head.contentLength != 0) std::abort();

    const std::string url(reinterpret_cast<const char*>(data), size);
    char host[HTTP_TEXT_BUFFER_SIZE];
    int port = 0;
    const int result = ParseHostPort(url.c_str(), host, &port);
    if (result != 0 && (result != 37 || port != -1)) std::abort();
    if (std::strlen(host) >= HTTP_TEXT_BUFFER_SIZE) std::abort();
    if (const char* path = FindUrlPath(url.c_str())) {
        char request[HTTP_TEXT_BUFFER_SIZE];
        const int length = BuildHttpRequest(request, sizeof request, path, host);
        if (length >= static_cast<int>(sizeof request)) std::abort();
        if (length >= 0 && std::strncmp(request, "GET ", 4) != 0) std::abort();
    }
    return 0;
}
