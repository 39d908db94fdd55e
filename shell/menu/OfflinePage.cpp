#include "shell/menu/OfflinePage.h"

#include <algorithm>
#include <string_view>

#include "base/TextEscapes.h"
#include "resources/EmbeddedResources.h"

namespace {

// Addresses are shown up to this many bytes; the rest says nothing more to a reader.
constexpr size_t kShownAddressBytes = 200;

// `page` with the first `field` replaced by `value`.
void Fill(std::string& page, std::string_view field, const std::string& value) {
    const size_t at = page.find(field);
    if (at != std::string::npos) page.replace(at, field.size(), value);
}

}  // namespace

std::string LoadFailureText(LoadFailure reason) {
    switch (reason) {
        case LoadFailure::Refused:
            return "The video service is not running or refused the connection. "
                   "Please try again later.";
        case LoadFailure::TimedOut:
            return "The video service did not answer in time. The network may be slow: "
                   "please try again.";
        case LoadFailure::HostNotFound:
            return "The video service's address could not be found. Please check the network "
                   "connection.";
        case LoadFailure::NoNetwork:
            return "No network connection. Please connect and try again.";
        case LoadFailure::Other:
            break;
    }
    return "The page could not be loaded. Please try again.";
}

std::string OfflinePage(const std::string& address, LoadFailure reason) {
    std::string page(EmbeddedResource("offline.html"));
    if (page.empty()) return page;
    // Cut on a character boundary: a UTF-8 continuation byte never starts the cut-off part.
    size_t shown = std::min(address.size(), kShownAddressBytes);
    while (shown < address.size() && shown > 0 &&
           (static_cast<unsigned char>(address[shown]) & 0xC0) == 0x80)
        --shown;
    std::string text = HtmlEscape(address.substr(0, shown));
    if (shown < address.size()) text += "&hellip;";
    // The address goes in last: it may itself hold a field's name.
    Fill(page, "@REASON@", HtmlEscape(LoadFailureText(reason)));
    Fill(page, "@RETRY@", kOfflineRetryTarget);
    Fill(page, "@ADDRESS@", text);
    return page;
}
