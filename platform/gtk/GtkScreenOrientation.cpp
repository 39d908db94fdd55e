#include "platform/gtk/GtkScreenOrientation.h"

namespace {

// The width of the whole screen: a turn changes it. The root window's own size catches up only
// after "size-changed" has been emitted, so the screen's is the one to read there.
int ScreenWidth() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gdk_screen_get_width(gdk_screen_get_default());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

GtkScreenOrientation::~GtkScreenOrientation() {
    if (handler_) g_signal_handler_disconnect(gdk_screen_get_default(), handler_);
}

void GtkScreenOrientation::Watch(std::function<void(int width)> onTurned) {
    onTurned_ = std::move(onTurned);
    lastWidth_ = ScreenWidth();
    if (!handler_)
        handler_ = g_signal_connect(gdk_screen_get_default(), "size-changed",
                                    G_CALLBACK(OnSizeChanged), this);
}

void GtkScreenOrientation::OnSizeChanged(GdkScreen*, gpointer self) {
    auto* orientation = static_cast<GtkScreenOrientation*>(self);
    const int width = ScreenWidth();
    if (width == orientation->lastWidth_) return;
    orientation->lastWidth_ = width;
    if (orientation->onTurned_) orientation->onTurned_(width);
}
