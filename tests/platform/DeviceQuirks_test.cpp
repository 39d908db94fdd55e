#include "platform/DeviceQuirks.h"

#include <gtest/gtest.h>

#include <string>

// Only the one device named exactly gets the resume workaround: a similar name must not turn on a
// two-second pause before every resume.
TEST(DeviceQuirks, TheResumeWorkaroundGoesToItsDeviceOnly) {
    const struct {
        std::string oemInfo;
        bool reopenAudioOnResume;
    } cases[] = {
        {"HERM100", true},   {"herm100", false},
        {"HERM1000", false}, {"HERM10", false},
        {"HERM100 ", false}, {std::string("HERM100\0", 8), false},
        {"", false},         {"Standard PC (Q35 + ICH9, 2009)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuirksOfDevice(c.oemInfo).reopenAudioOnResume, c.reopenAudioOnResume)
            << '"' << c.oemInfo << '"';
}
