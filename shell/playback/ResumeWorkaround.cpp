#include "shell/playback/ResumeWorkaround.h"

uint32_t ResumeWorkaround::WaitBeforeResumeMs(uint32_t nowMs) const {
    if (!Active()) return 0;
    // Signed: a tick counter that wrapped since the pause still gives the right distance.
    const int32_t since = static_cast<int32_t>(nowMs - pauseTickMs_);
    if (since >= static_cast<int32_t>(kResumeDelayMs)) return 0;
    return kResumeDelayMs - static_cast<uint32_t>(since);
}

bool ResumeWorkaround::TakeReopen() {
    const bool reopen = Active();
    once_ = false;
    return reopen;
}
