// Locations from the command line, the Open Location dialog and drops: the uri-list walk, the
// location's form and its title never read outside their text, and what they accept is playable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/process/DirectLocation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto dropped = LocationFromDrop(text)) {
        if (!IsDirectLocation(*dropped)) std::abort();
        LocationTitle(*dropped);
    }
    if (const auto location = PlayableLocation(text, "/home/user")) {
        if (!IsDirectLocation(*location)) std::abort();
        LocationTitle(*location);
    }
    LocationTitle(text);
    return 0;
}
