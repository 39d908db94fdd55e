// The response-head rules of the socket HTTP client over arbitrary received bytes, and the URL
// splitting over arbitrary text: results must stay inside the input and the fixed buffers, and a
// header counts only as a whole name, in any case, at the start of a line.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/SocketHttpGet.h"

namespace {

// Whether a line of `head` (not the first, the status line) starts with `name` and a colon, in any
// case: told from the lower-cased text, independently of the parser's line walk.
bool HasHeaderLine(const std::string& lowerHead, const char* name) {
    return lowerHead.find(std::string("\n") + name + ":") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The head arrives in one receive of at most 1,023 bytes, but the parser must take any count.
    const HttpResponseHead head = ParseHttpResponseHead(data, size);
    if (head.bodyOffset != -1 &&
        (head.bodyOffset < 4 || static_cast<size_t>(head.bodyOffset) > size))
        std::abort();
    if (head.bodyOffset >= 0 && std::memcmp(data + head.bodyOffset - 4, "\r\n\r\n", 4) != 0)
        std::abort();
    if (!head.hasLength && head.contentLength != 0) std::abort();
    if (head.status < 0 || head.status > 999) std::abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t end = text.find("\r\n\r\n");
    std::string lower = text.substr(0, end == std::string::npos ? size : end + 4);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head.redirect != HasHeaderLine(lower, "location")) std::abort();
    if (head.hasLength != HasHeaderLine(lower, "content-length")) std::abort();
    if (head.range.valid && !HasHeaderLine(lower, "content-range")) std::abort();
    if (head.chunked && !HasHeaderLine(lower, "transfer-encoding")) std::abort();
    if (head.status != 0 && text.compare(0, 5, "HTTP/") != 0) std::abort();

    const HttpContentRange range = ParseContentRange(text.data(), text.size());
    if (range.valid &&
        (range.last < range.first || (range.total != 0 && range.last >= range.total)))
        std::abort();

    const std::string url(reinterpret_cast<const char*>(data), size);
    char host[HTTP_TEXT_BUFFER_SIZE];
    int port = 0;
    const int result = ParseHostPort(url.c_str(), host, &port);
    if (result != 0 && (result != 37 || port != -1)) std::abort();
    if (std::strlen(host) >= HTTP_TEXT_BUFFER_SIZE) std::abort();
    if (const char* path = FindUrlPath(url.c_str())) {
        char request[HTTP_TEXT_BUFFER_SIZE];
        const int length = BuildHttpRequest(request, sizeof request, path, host,
                                            size % 2 ? "Range: bytes=1-\r\n" : nullptr);
        if (length >= static_cast<int>(sizeof request)) std::abort();
        if (length >= 0 && std::strncmp(request, "GET ", 4) != 0) std::abort();
        if (length >= 0 && std::strcmp(request + length - 4, "\r\n\r\n") != 0) std::abort();
    }
    return 0;
}
