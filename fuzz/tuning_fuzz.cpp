// The config.db text parser over arbitrary text: no write outside its table, no crash, no hang, and
// text without a single ';' changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stream/TuningConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    const Tuning defaults;
    Tuning tuning;
    ApplyTuningText(text.c_str(), tuning);
    if (std::memchr(text.c_str(), ';', std::strlen(text.c_str())) == nullptr &&
        (std::memcmp(&tuning.values, &defaults.values, sizeof defaults.values) != 0 ||
         std::memcmp(&tuning.extras, &defaults.extras, sizeof defaults.extras) != 0))
        std::abort();
    return 0;
}
