// The handheld services a desktop does not have: no telephone reports a call and no sleep is
// announced, so the handlers are never called. A back-end on the system bus takes their place where
// the services exist.
//
// Threads: UI thread, as the interfaces say.
#pragma once

#include <functional>

#include "platform/PhoneState.h"
#include "platform/SystemSleep.h"

class NullPhoneState : public PhoneState {
  public:
    void Watch(std::function<void()>) override {}
};

class NullSystemSleep : public SystemSleep {
  public:
    void Watch(std::function<void()>) override {}
    void SetPlaying(bool) override {}
};
