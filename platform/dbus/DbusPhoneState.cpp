/*
 * Turns D-Bus signals of oFono and ModemManager into the single incoming-call report of
 * PhoneState. The constructor subscribes to oFono's CallAdded and to ModemManager's CallAdded and
 * call StateChanged on any object path; an oFono call carries its state and rings at once, while a
 * new ModemManager call's state is fetched with an asynchronous property Get. ringingModemCall_
 * keeps the path of the ModemManager call that last rang, so one ringing of a call is reported
 * once however it arrives. The destructor cancels pending Gets and unsubscribes, ending the watch.
 */
#include "platform/dbus/DbusPhoneState.h"

#include "platform/dbus/HandheldDecisions.h"
#include "platform/dbus/SystemBus.h"

namespace {

constexpr char kOfono[] = "org.ofono";
constexpr char kOfonoCallManager[] = "org.ofono.VoiceCallManager";
constexpr char kModemManager[] = "org.freedesktop.ModemManager1";
constexpr char kModemVoice[] = "org.freedesktop.ModemManager1.Modem.Voice";
constexpr char kModemCall[] = "org.freedesktop.ModemManager1.Call";

// Carries the call's path to the answer of its State question.
struct StateQuestion {
    // Not owned: valid only while the object lives; the destructor's cancel makes a late answer
    // arrive as an error, which only frees the question.
    DbusPhoneState* self;
    std::string callPath;
};

}  // namespace

DbusPhoneState::DbusPhoneState(GDBusConnection* bus)
    : bus_(bus), cancellable_(g_cancellable_new()) {
    // Without a bus nothing is subscribed and the handler never runs.
    if (!bus_) return;
    // Any object path: every modem the service has now or adds later.
    ofonoCallAdded_ = g_dbus_connection_signal_subscribe(
        bus_, kOfono, kOfonoCallManager, "CallAdded", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &DbusPhoneState::OnOfonoCallAdded, this, nullptr);
    modemCallAdded_ = g_dbus_connection_signal_subscribe(
        bus_, kModemManager, kModemVoice, "CallAdded", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &DbusPhoneState::OnModemManagerCallAdded, this, nullptr);
    modemStateChanged_ = g_dbus_connection_signal_subscribe(
        bus_, kModemManager, kModemCall, "StateChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &DbusPhoneState::OnModemManagerStateChanged, this, nullptr);
}

DbusPhoneState::~DbusPhoneState() {
    // Cancelling first makes every pending Get finish with an error, so its callback frees the
    // question without touching this object.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (!bus_) return;
    // Unsubscribing stops signal callbacks that would reach a destroyed object; a zero id was
    // never subscribed.
    for (guint id : {ofonoCallAdded_, modemCallAdded_, modemStateChanged_})
        if (id) g_dbus_connection_signal_unsubscribe(bus_, id);
}

void DbusPhoneState::Watch(std::function<void()> onIncomingCall) {
    onIncomingCall_ = std::move(onIncomingCall);
}

void DbusPhoneState::Ring() {
    if (onIncomingCall_) onIncomingCall_();
}

void DbusPhoneState::RingModemManagerCall(const std::string& callPath) {
    // CallAdded's state answer and a StateChanged to a ringing state may both report one call: the
    // first rings, the second finds the same path and is dropped.
    if (callPath == ringingModemCall_) return;
    ringingModemCall_ = callPath;
    Ring();
}

void DbusPhoneState::OnOfonoCallAdded(GDBusConnection*, const char*, const char*, const char*,
                                      const char*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa{sv})"))) return;
    const char* path = nullptr;
    GVariant* properties = nullptr;
    // @a{sv} takes a new reference to the properties, hence the unref; &o borrows the path from
    // parameters.
    g_variant_get(parameters, "(&o@a{sv})", &path, &properties);
    const char* state = nullptr;
    // A call without a State string property does not ring.
    const bool rings = g_variant_lookup(properties, "State", "&s", &state) && OfonoCallRings(state);
    g_variant_unref(properties);
    // oFono announces each call once (and reuses a path after the call ended): every one rings.
    if (rings) static_cast<DbusPhoneState*>(self)->Ring();
}

void DbusPhoneState::OnModemManagerCallAdded(GDBusConnection*, const char*, const char*,
                                             const char*, const char*, GVariant* parameters,
                                             gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(o)"))) return;
    auto* phone = static_cast<DbusPhoneState*>(self);
    const char* path = nullptr;
    g_variant_get(parameters, "(&o)", &path);
    // The signal carries only the call's path: its state is asked without blocking the window.
    auto* question = new StateQuestion{phone, path};
    g_dbus_connection_call(phone->bus_, kModemManager, path, "org.freedesktop.DBus.Properties",
                           "Get", g_variant_new("(ss)", kModemCall, "State"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kSystemBusCallTimeoutMs,
                           phone->cancellable_, &DbusPhoneState::OnModemManagerCallState, question);
}

void DbusPhoneState::OnModemManagerCallState(GObject* source, GAsyncResult* result, gpointer data) {
    auto* question = static_cast<StateQuestion*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled: the watch is gone, and with it the object the question names.
        g_error_free(error);
        delete question;
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // A State that is not an int32 counts as not ringing.
    const bool rings = g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) &&
                       ModemManagerCallRings(g_variant_get_int32(value));
    g_variant_unref(value);
    g_variant_unref(reply);
    if (rings) question->self->RingModemManagerCall(question->callPath);
    delete question;
}

void DbusPhoneState::OnModemManagerStateChanged(GDBusConnection*, const char*, const char* path,
                                                const char*, const char*, GVariant* parameters,
                                                gpointer self) {
    // Only the new state (second field) matters; the old state and the reason are ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(iiu)"))) return;
    gint32 before = 0;
    gint32 now = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(iiu)", &before, &now, &reason);
    auto* phone = static_cast<DbusPhoneState*>(self);
    if (ModemManagerCallRings(now))
        phone->RingModemManagerCall(path);
    else if (phone->ringingModemCall_ == path)
        phone->ringingModemCall_.clear();  // answered or ended: a later ring of it is news
}
