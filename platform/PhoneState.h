// The telephone of the device: a call coming in must pause a playing video, so that the user hears
// the phone and finds the video where it stopped.
//
// Threads: Watch on the UI thread; the back-end calls the handler on the UI thread (it delivers its
// reports through the main loop). Ownership: the application owns the back-end; the handler stays
// installed until the back-end is destroyed, which ends the watch.
#pragma once

#include <functional>

class PhoneState {
  public:
    virtual ~PhoneState() = default;
    // From now on `onIncomingCall` runs each time a call starts ringing or waiting. The report
    // carries nothing else: whoever handles it decides what a call means now. Replaces an earlier
    // handler.
    virtual void Watch(std::function<void()> onIncomingCall) = 0;
};
