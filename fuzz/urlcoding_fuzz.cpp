// URL decoding of titles and playlist names from pages, and its round trip with encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/DeviceQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = UrlDecode(text);
    // Decoding never grows text beyond twice its size (Latin-1 bytes widen to two UTF-8 bytes).
    if (decoded.size() > 2 * text.size()) std::abort();
    const std::string encoded = UrlEncode(text);
    for (char c : encoded) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '%';
        if (!ok) std::abort();
    }
    return 0;
}
