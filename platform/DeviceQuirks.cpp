#include "platform/DeviceQuirks.h"

namespace {
// Its sound device stays silent after a pause unless it is opened again.
constexpr std::string_view kOemWithResumeWorkaround = "HERM100";
}  // namespace

DeviceQuirks QuirksOfDevice(std::string_view oemInfo) {
    DeviceQuirks quirks;
    quirks.reopenAudioOnResume = oemInfo == kOemWithResumeWorkaround;
    return quirks;
}
