/*
 * Holds a logind delay inhibitor while playback runs, and answers PrepareForSleep. SetPlaying
 * starts an asynchronous Inhibit call or closes the descriptor; OnInhibitAnswer keeps the
 * descriptor only if the playback is still running; OnPrepareForSleep runs the handler and then
 * closes the descriptor so logind may go on. asking_ keeps at most one Inhibit call in flight, and
 * cancellable_ turns an answer that comes after destruction into a cancellation.
 */
#include "platform/dbus/LogindSystemSleep.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "platform/dbus/SystemBus.h"

namespace {

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";

}  // namespace

LogindSystemSleep::LogindSystemSleep(GDBusConnection* bus)
    : bus_(bus), cancellable_(g_cancellable_new()) {
    if (!bus_) return;
    prepareForSleep_ = g_dbus_connection_signal_subscribe(
        bus_, kLogind, kLogindManager, "PrepareForSleep", kLogindPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &LogindSystemSleep::OnPrepareForSleep, this, nullptr);
}

LogindSystemSleep::~LogindSystemSleep() {
    // Cancelling first makes a pending Inhibit answer arrive as cancelled, and on that path
    // OnInhibitAnswer never reads the object.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (prepareForSleep_) g_dbus_connection_signal_unsubscribe(bus_, prepareForSleep_);
    ReleaseInhibitor();
}

void LogindSystemSleep::Watch(std::function<void()> beforeSleep) {
    beforeSleep_ = std::move(beforeSleep);
}

void LogindSystemSleep::SetPlaying(bool playing) {
    playing_ = playing;
    if (playing)
        AskForInhibitor();
    else
        ReleaseInhibitor();
}

void LogindSystemSleep::AskForInhibitor() {
    // Nothing is asked without a bus, with a descriptor held or with a question in flight, so
    // repeated SetPlaying(true) yields one inhibitor.
    if (!bus_ || inhibitorFd_ >= 0 || asking_) return;
    asking_ = true;
    g_dbus_connection_call_with_unix_fd_list(
        bus_, kLogind, kLogindPath, kLogindManager, "Inhibit",
        g_variant_new("(ssss)", "sleep", "QeloZy", "Pausing the video", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kSystemBusCallTimeoutMs, nullptr,
        cancellable_, &LogindSystemSleep::OnInhibitAnswer, this);
}

void LogindSystemSleep::OnInhibitAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    GUnixFDList* fds = nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                      &fds, result, &error);
    if (!reply) {
        // Cancelled: the object is gone. Otherwise logind refused or is absent: sleep is not held.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        // The object is touched only when the answer is not a cancellation; clearing asking_ lets
        // a later SetPlaying(true) ask again.
        if (!cancelled) static_cast<LogindSystemSleep*>(data)->asking_ = false;
        return;
    }
    auto* self = static_cast<LogindSystemSleep*>(data);
    self->asking_ = false;
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // The reply holds an index into the descriptor list, not the descriptor; a missing list or a
    // bad index gives -1 and nothing is held.
    const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    if (fds) g_object_unref(fds);
    if (fd < 0) return;
    // The playback may have ended while logind answered.
    if (!self->playing_) {
        close(fd);
        return;
    }
    self->inhibitorFd_ = fd;
}

void LogindSystemSleep::ReleaseInhibitor() {
    if (inhibitorFd_ < 0) return;
    close(inhibitorFd_);
    inhibitorFd_ = -1;
}

void LogindSystemSleep::OnPrepareForSleep(GDBusConnection*, const char*, const char*, const char*,
                                          const char*, GVariant* parameters, gpointer data) {
    // A signal with another signature is ignored; PrepareForSleep(false) at resume returns just
    // below.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    if (!sleeping) return;
    auto* self = static_cast<LogindSystemSleep*>(data);
    // The handler runs while the inhibitor is still held, so logind waits for the pause. playing_
    // stays true, and the inhibitor returns only with the next SetPlaying(true).
    if (self->beforeSleep_) self->beforeSleep_();
    // The video has paused: logind may go on.
    self->ReleaseInhibitor();
}
