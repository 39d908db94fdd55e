#include "platform/DeviceQuirks.h"

namespace {
// The device whose sound has to be opened anew after a pause.
constexpr std::string_view kOemWithResumeWorkaround = "HERM100";
}  // namespace

DeviceQuirks QuirksOfDevice(std::string_view oemInfo) {
    DeviceQuirks quirks;
    quirks.reopenAudioOnResume = oemInfo == kOemWithResumeWorkaround;
    return quirks;
}
