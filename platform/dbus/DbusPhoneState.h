// Incoming calls from the telephony services of the system bus: oFono (a VoiceCallManager's
// CallAdded whose State is "incoming" or "waiting", on any modem) and ModemManager (a
// Modem.Voice's CallAdded, then the call's State ringing-in or waiting, or a later StateChanged
// into one of them). Either service may be absent; without a bus nothing is ever reported.
//
// Threads: UI thread (the bus's signals are delivered through the main loop of the thread that
// made the object). Destroying the object ends the watch and drops any question still pending.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/PhoneState.h"

class DbusPhoneState : public PhoneState {
  public:
    // `bus` may be null; it outlives the object.
    explicit DbusPhoneState(GDBusConnection* bus);
    ~DbusPhoneState() override;
    DbusPhoneState(const DbusPhoneState&) = delete;
    DbusPhoneState& operator=(const DbusPhoneState&) = delete;

    void Watch(std::function<void()> onIncomingCall) override;

  private:
    static void OnOfonoCallAdded(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant* parameters,
                                 gpointer self);
    static void OnModemManagerCallAdded(GDBusConnection*, const char* sender, const char* path,
                                        const char* interface, const char* signal,
                                        GVariant* parameters, gpointer self);
    static void OnModemManagerStateChanged(GDBusConnection*, const char* sender, const char* path,
                                           const char* interface, const char* signal,
                                           GVariant* parameters, gpointer self);
    static void OnModemManagerCallState(GObject* source, GAsyncResult* result, gpointer self);
    void Ring();
    // One report per ringing of a ModemManager call, which both its CallAdded (through the state
    // asked) and its StateChanged may tell.
    void RingModemManagerCall(const std::string& callPath);

    GDBusConnection* bus_;
    GCancellable* cancellable_;
    guint ofonoCallAdded_ = 0;
    guint modemCallAdded_ = 0;
    guint modemStateChanged_ = 0;
    std::string ringingModemCall_;
    std::function<void()> onIncomingCall_;
};
