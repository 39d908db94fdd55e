// The page history read back from the settings file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/SettingsFile.h"
#include "shell/menu/PageHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::string_view kBase = "http://127.0.0.1:8380/qelomedia3.0";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto history = ParsePageHistory(text, kBase);
    if (history.size() > kMaxStoredPages) std::abort();
    for (const std::string& page : history) {
        // Every page is the service's: the base, then a path of its own.
        if (page.compare(0, kBase.size(), kBase) != 0 || page.size() <= kBase.size() ||
            page[kBase.size()] != '/')
            std::abort();
    }
    // What is read back is written again as it was, and fits in one value.
    const std::string stored = FormatPageHistory(history, kBase);
    if (stored.size() > kSettingsTextLimit) std::abort();
    if (ParsePageHistory(stored, kBase) != history) std::abort();
    return 0;
}
