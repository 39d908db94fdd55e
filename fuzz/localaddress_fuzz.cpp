// Addresses from pages and links, judged local or not before each download.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/LocalAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)IsLocalAddress(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
