// When the audio device is closed and reopened as a paused video resumes, and how long the resume
// waits for the device after the pause. A device model that needs it (DeviceQuirks) has it for
// every resume of the run; a screen turn or a sleep needs it for the one resume after that pause
// only, since the device is sound again once it has been reopened.
//
// Threads: UI thread.
#pragma once

#include <cstdint>

class ResumeWorkaround {
  public:
    // The device model needs the reopen after every pause.
    void KeepForGood() { always_ = true; }
    // The next resume reopens the device (a turn or a sleep paused the video).
    void ArmForNextResume() { once_ = true; }
    // The coming resume reopens the device.
    bool Active() const { return always_ || once_; }
    // A pause at `nowMs`; the resume waits for the device only after a pause that reopens it.
    void NotePause(uint32_t nowMs) {
        if (Active()) pauseTickMs_ = nowMs;
    }
    // How long a resume at `nowMs` still waits (0: at once).
    uint32_t WaitBeforeResumeMs(uint32_t nowMs) const;
    // This resume reopens the device; a one-time need is used up by it.
    bool TakeReopen();
    // A new playback: what a turn or a sleep armed belonged to the one before.
    void ForgetArmed() { once_ = false; }

    static constexpr uint32_t kResumeDelayMs = 2000;

  private:
    bool always_ = false;
    bool once_ = false;
    uint32_t pauseTickMs_ = 0;
};
