// Devices that need a workaround of their own, known by the OEM name their system reports.
#pragma once

#include <string_view>

struct DeviceQuirks {
    // The sound device must be closed and opened again when a paused video resumes, and needs a
    // rest of two seconds after the pause before that.
    bool reopenAudioOnResume = false;
};

// The quirks of the device whose OEM information text (as the system reports it, trimmed) is
// `oemInfo`; none for a device without any. Names are compared whole and case-sensitively.
DeviceQuirks QuirksOfDevice(std::string_view oemInfo);
