/*
 * Builds and runs the main GTK window: a stack that switches between a splash area and a column
 * holding the page view (inside an overlay), an optional name bar and a soft-key bar. User input
 * from soft keys, menu items, F1/F2, arrow and volume keys and dropped addresses or files becomes
 * calls on the FrameEvents given at construction. Geometry is read from and written to the
 * SettingsStore, fitted to the monitor's work area, repeated when the window maps, and refitted on
 * phone-sized screens after the screen size changes. Most members use window_ without a null
 * check, so Create runs first.
 */
#include "shell/frame/MainFrame.h"

#include <gdk/gdkkeysyms.h>

#include <utility>

#include "platform/gtk/GtkVideoWindow.h"
#include "platform/gtk/X11Windows.h"
#include "settings/SettingsStore.h"
#include "shell/frame/Splash.h"
#include "shell/playback/VolumeSteps.h"
#include "shell/process/DirectLocation.h"

namespace {

// White text on black for the name bar; BuildWidgets adds this provider for the whole screen.
constexpr char kStyle[] =
    "#namebar{background-color:#000000}"
    "#namebar label{color:#ffffff;padding-left:4px}";

// In the menu table a null label is a separator; in BarKeys a command of 0 means the right
// position shows the Menu button.
struct KeyName {
    const char* label;
    int command;
};

// Left and right soft key of each bar; a right command of 0 opens the menu.
void BarKeys(SoftkeyBar bar, KeyName* left, KeyName* right) {
    // There is no default case: an unlisted bar leaves left and right as passed, and SetSoftkeys
    // passes them value-initialised.
    switch (bar) {
        case BAR_CHANNELS:
            *left = {"Channels", CMD_CHANNELS};
            *right = {"Menu", 0};
            break;
        case BAR_BACK:
            *left = {"Back", CMD_BACK_SOFTKEY};
            *right = {"Menu", 0};
            break;
        case BAR_TERMS:
            *left = {"Accept", CMD_ACCEPT};
            *right = {"Decline", CMD_DECLINE};
            break;
        case BAR_PLAYBACK:
            *left = {"Pause", CMD_PAUSE_PLAY};
            *right = {"Stop", CMD_STOP};
            break;
    }
}

// Arrow keys (keypad ones included) and volume keys map to codes that OnKeyEvent sends to OnKey on
// both press and release; 0 means the key goes on to the rest of OnKeyEvent.
uint32_t KeyCode(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return KEY_CURSOR_UP;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return KEY_CURSOR_DOWN;
        case GDK_KEY_AudioRaiseVolume:
            return KEY_VOLUME_UP;
        case GDK_KEY_AudioLowerVolume:
            return KEY_VOLUME_DOWN;
        default:
            return 0;
    }
}

// How long after a change of the screen's size its monitor is read again.
constexpr guint kRefitAfterTurnMs = 150;

// The primary monitor's area less its panels (the first monitor when none is primary).
ScreenArea UsableScreenArea() {
    // With no display or no monitor a value-initialised area is returned.
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

}  // namespace

MainFrame::MainFrame(SettingsStore& settings, FrameEvents& events)
    : settings_(settings), events_(events) {}

// The size-changed handler and a pending refit timer both hold this frame, so both are removed
// before it goes.
MainFrame::~MainFrame() {
    if (screenSizeHandler_)
        g_signal_handler_disconnect(gdk_screen_get_default(), screenSizeHandler_);
    if (refitTimer_) g_source_remove(refitTimer_);
}

// Null until Create has made the window.
GtkWindow* MainFrame::Toplevel() const { return window_ ? window_->Widget() : nullptr; }

// Unlike Toplevel, this assumes window_ exists.
uint32_t MainFrame::WindowId() const { return XWindowIdOf(GTK_WIDGET(window_->Widget())); }

// ---- Creation ---------------------------------------------------------------------------------

bool MainFrame::Create(const char* windowClass, bool withNameBar, GtkWidget* page) {
    // A stored geometry replaces the defaults; either way it is fitted to the work area before the
    // window is made at that size.
    WindowGeometry geometry;
    if (auto stored = ParseWindowGeometry(settings_.ReadValue(kWindowGeometryValue)))
        geometry = *stored;
    geometry = FitWindowToScreen(geometry, UsableScreenArea());
    window_ = std::make_unique<GtkVideoWindow>(geometry.width, geometry.height, kDefaultCaption);
    // A window without a widget returns false before any signal is connected.
    if (!window_->Widget()) return false;
    // (The class is fixed at realisation; setting the window's own is the one sure way.)
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(window_->Widget(), "qelozy", windowClass);
    G_GNUC_END_IGNORE_DEPRECATIONS
    BuildWidgets(withNameBar, page);
    // Moved and resized before realisation, and placeOnMap_ repeats the move when the window first
    // maps.
    ApplyStoredGeometry();
    // The handler id is kept so the destructor can disconnect it from the screen.
    screenSizeHandler_ = g_signal_connect(gdk_screen_get_default(), "size-changed",
                                          G_CALLBACK(OnScreenSizeChanged), this);
    // Realised here so the window has its GdkWindow before it is shown.
    gtk_widget_realize(GTK_WIDGET(window_->Widget()));
    return true;
}

void MainFrame::BuildWidgets(bool withNameBar, GtkWidget* page) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so dropping this one does not free it.
    g_object_unref(css);

    GtkWindow* window = window_->Widget();
    gtk_window_set_icon_name(window, "qelozy");
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), this);
    // Press and release share one handler; OnKeyEvent tells them apart by the event type.
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(window, "map-event", G_CALLBACK(OnMap), this);
    AcceptDrops(GTK_WIDGET(window));
    // The page view takes drops of its own (text into its fields, addresses it would open as a
    // page): an address or a file that plays is taken before it, anything else is left to it.
    g_signal_connect(page, "drag-data-received", G_CALLBACK(OnPageDragDataReceived), this);
    // In full screen both bars are hidden so the page fills the window, and EmulateFullScreen then
    // covers the monitor where no window manager does.
    window_->SetFullScreenHook([this](bool fullScreen) {
        if (softkeyBar_) gtk_widget_set_visible(softkeyBar_, !fullScreen);
        if (nameBar_) gtk_widget_set_visible(nameBar_->Widget(), !fullScreen);
        EmulateFullScreen(fullScreen);
    });

    // ShowPage switches between the two children by the names "splash" and "main".
    stack_ = gtk_stack_new();
    gtk_stack_add_named(GTK_STACK(stack_), NewSplashArea(), "splash");

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    overlay_ = gtk_overlay_new();
    // The overlay marks the bounds of the page area that InPageArea checks focus against.
    gtk_container_add(GTK_CONTAINER(overlay_), page);
    gtk_box_pack_start(GTK_BOX(column), overlay_, TRUE, TRUE, 0);
    if (withNameBar) {
        nameBar_ = std::make_unique<NameBar>();
        gtk_box_pack_start(GTK_BOX(column), nameBar_->Widget(), FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(column), BuildSoftkeyBar(), FALSE, FALSE, 0);
    gtk_stack_add_named(GTK_STACK(stack_), column, "main");
    window_->SetContent(stack_);
    // Sets the first labels and decides whether the right key or the Menu button is shown.
    SetSoftkeys(BAR_CHANNELS);
}

GtkWidget* MainFrame::BuildSoftkeyBar() {
    softkeyBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(softkeyBar_), TRUE);
    // These labels are replaced by SetSoftkeys at the end of BuildWidgets.
    leftKey_ = gtk_button_new_with_label("Channels");
    rightKey_ = gtk_button_new_with_label("Stop");
    menuKey_ = gtk_menu_button_new();
    gtk_button_set_label(GTK_BUTTON(menuKey_), "Menu");
    g_signal_connect(leftKey_, "clicked", G_CALLBACK(OnSoftkeyClicked), this);
    g_signal_connect(rightKey_, "clicked", G_CALLBACK(OnSoftkeyClicked), this);
    // No-show-all keeps ShowAll and ShowContent from showing both the right key and Menu, so only
    // SetSoftkeys decides which one appears.
    gtk_widget_set_no_show_all(rightKey_, TRUE);
    gtk_widget_set_no_show_all(menuKey_, TRUE);

    menu_ = gtk_menu_new();
    // Each labelled item keeps its command on the widget for OnMenuItem and in menuItems_ for
    // EnableMenuItem.
    const KeyName items[] = {{"Home", CMD_HOME},
                             {"Back", CMD_BACK_MENU},
                             {"VBox", CMD_VBOX},
                             {"myFavs", CMD_MYFAVS},
                             {"Open Location\u2026", CMD_OPEN_LOCATION},
                             {"Help", CMD_HELP},
                             {nullptr, 0},
                             {"Exit", CMD_EXIT}};
    for (const KeyName& item : items) {
        GtkWidget* entry =
            item.label ? gtk_menu_item_new_with_label(item.label) : gtk_separator_menu_item_new();
        if (item.label) {
            g_object_set_data(G_OBJECT(entry), "command", GINT_TO_POINTER(item.command));
            g_signal_connect(entry, "activate", G_CALLBACK(OnMenuItem), this);
            menuItems_[item.command] = entry;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
    }
    gtk_widget_show_all(menu_);
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(menuKey_), menu_);

    gtk_box_pack_start(GTK_BOX(softkeyBar_), leftKey_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(softkeyBar_), rightKey_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(softkeyBar_), menuKey_, TRUE, TRUE, 0);
    return softkeyBar_;
}

// ---- Drops ------------------------------------------------------------------------------------

void MainFrame::AcceptDrops(GtkWidget* widget) {
    static const GtkTargetEntry kTargets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, 0},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 1},
        {const_cast<gchar*>("text/plain"), 0, 2},
    };
    // Copy or link drags of the three text targets are accepted, and GTK_DEST_DEFAULT_ALL has GTK
    // request the data and finish the drop.
    gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_ALL, kTargets, G_N_ELEMENTS(kTargets),
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);
}

namespace {

// Empty or missing data gives nothing. Otherwise the bytes, taken by length rather than to a
// terminator, go to LocationFromDrop, which decides whether they name something.
std::optional<std::string> DroppedLocation(GtkSelectionData* data) {
    const gint length = gtk_selection_data_get_length(data);
    const guchar* bytes = gtk_selection_data_get_data(data);
    if (length <= 0 || !bytes) return std::nullopt;
    return LocationFromDrop(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
}

}  // namespace

void MainFrame::OnDragDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data,
                                   guint, guint, gpointer self) {
    // (GTK finishes the drop itself: the window takes drops with the default handling.)
    if (const std::optional<std::string> location = DroppedLocation(data))
        static_cast<MainFrame*>(self)->events_.OnLocationDropped(*location);
}

void MainFrame::OnPageDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                       GtkSelectionData* data, guint, guint time, gpointer self) {
    // Only uri-lists are intercepted on the page; dropped text stays with the page view, for
    // example for its fields.
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list"))
        return;
    const std::optional<std::string> location = DroppedLocation(data);
    // A uri-list that gives no location is left to the page view as well.
    if (!location) return;
    // (Before the page view's own handler, which would open it as a page.)
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    // With the emission stopped the page view's handler cannot finish the drop, so it is finished
    // here as a success without deleting the source.
    gtk_drag_finish(context, TRUE, FALSE, time);
    static_cast<MainFrame*>(self)->events_.OnLocationDropped(*location);
}

// ---- Showing ----------------------------------------------------------------------------------

void MainFrame::ShowPage(Page page) {
    // Any page other than Splash shows the main column.
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), page == Page::Splash ? "splash" : "main");
}

void MainFrame::ShowAll() { gtk_widget_show_all(GTK_WIDGET(window_->Widget())); }

void MainFrame::ShowContent() { gtk_widget_show_all(stack_); }

void MainFrame::Show() { gtk_widget_show(GTK_WIDGET(window_->Widget())); }

void MainFrame::Hide() { gtk_widget_hide(GTK_WIDGET(window_->Widget())); }

void MainFrame::Present(uint32_t time) {
    // A time of 0 falls back to GDK_CURRENT_TIME.
    gtk_window_present_with_time(window_->Widget(), time ? time : GDK_CURRENT_TIME);
}

// ---- Bars -------------------------------------------------------------------------------------

void MainFrame::SetCaption(const std::string& caption) {
    gtk_window_set_title(window_->Widget(), caption.c_str());
}

// The commands are kept for PressSoftkey and F2. BAR_BACK has right command 0, so the right key is
// hidden and Menu shown; BAR_TERMS shows "Decline" and hides Menu.
void MainFrame::SetSoftkeys(SoftkeyBar bar) {
    bar_ = bar;
    KeyName left{}, right{};
    BarKeys(bar, &left, &right);
    leftCommand_ = left.command;
    rightCommand_ = right.command;
    gtk_button_set_label(GTK_BUTTON(leftKey_), left.label);
    if (right.command) {
        gtk_button_set_label(GTK_BUTTON(rightKey_), right.label);
        gtk_widget_show(rightKey_);
        gtk_widget_hide(menuKey_);
    } else {
        gtk_widget_hide(rightKey_);
        gtk_widget_show(menuKey_);
    }
}

void MainFrame::SetLeftKeyLabel(const char* label) {
    gtk_button_set_label(GTK_BUTTON(leftKey_), label);
}

// When on, the left key becomes the default and takes focus, so Enter activates it. When off, the
// default is cleared and focus moves forward into the page area.
void MainFrame::MakeLeftKeyDefault(bool on) {
    gtk_widget_set_can_default(leftKey_, on);
    GtkWindow* toplevel = Toplevel();
    if (on) {
        gtk_widget_grab_default(leftKey_);
        gtk_widget_grab_focus(leftKey_);
        return;
    }
    if (toplevel) gtk_window_set_default(toplevel, nullptr);
    gtk_widget_child_focus(overlay_, GTK_DIR_TAB_FORWARD);
}

void MainFrame::EnableMenuItem(ShellCommand item, bool enabled) {
    auto found = menuItems_.find(item);
    // Commands without a menu item are ignored.
    if (found != menuItems_.end()) gtk_widget_set_sensitive(found->second, enabled);
}

void MainFrame::SetBusyCursor(bool busy) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_->Widget()));
    // Before realisation there is no GdkWindow and nothing is done.
    if (!window) return;
    // A null cursor makes the window use its parent's cursor again.
    GdkCursor* cursor =
        busy ? gdk_cursor_new_for_display(gdk_window_get_display(window), GDK_WATCH) : nullptr;
    gdk_window_set_cursor(window, cursor);
    if (cursor) g_object_unref(cursor);
}

void MainFrame::SetStatus(const NameBarStatus& status) {
    if (nameBar_) nameBar_->SetStatus(status);
}

// ---- Full screen and geometry -----------------------------------------------------------------

void MainFrame::EmulateFullScreen(bool fullScreen) {
    // Without a window manager nobody acts on the request: cover the monitor ourselves.
    if (WindowManagerHandlesFullScreen() || fullScreen == emulatedFullScreen_) return;
    GtkWindow* window = window_->Widget();
    if (fullScreen) {
        // The place is saved only on entering; a repeated request returns early, so the monitor's
        // size never overwrites the saved windowed place.
        gtk_window_get_position(window, &beforeFullScreen_.x, &beforeFullScreen_.y);
        gtk_window_get_size(window, &beforeFullScreen_.width, &beforeFullScreen_.height);
        GdkRectangle monitor{};
        // The monitor is the one the window is on, not necessarily the primary.
        gdk_monitor_get_geometry(
            gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                              gtk_widget_get_window(GTK_WIDGET(window))),
            &monitor);
        gtk_window_move(window, monitor.x, monitor.y);
        gtk_window_resize(window, monitor.width, monitor.height);
    } else {
        gtk_window_move(window, beforeFullScreen_.x, beforeFullScreen_.y);
        gtk_window_resize(window, beforeFullScreen_.width, beforeFullScreen_.height);
    }
    emulatedFullScreen_ = fullScreen;
}

bool MainFrame::IsFullScreen() const {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_->Widget()));
    // True for the emulated full screen as well as for a full screen the window manager reports.
    return emulatedFullScreen_ ||
           (window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN));
}

void MainFrame::StoreGeometry() {
    GtkWindow* window = window_->Widget();
    // A hidden or full-screen window is not stored, so a full-screen size never replaces the
    // windowed one.
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || IsFullScreen()) return;
    WindowGeometry geometry;
    gtk_window_get_position(window, &geometry.x, &geometry.y);
    gtk_window_get_size(window, &geometry.width, &geometry.height);
    settings_.WriteValue(kWindowGeometryValue, FormatWindowGeometry(geometry));
}

void MainFrame::ApplyStoredGeometry() {
    auto stored = ParseWindowGeometry(settings_.ReadValue(kWindowGeometryValue));
    const ScreenArea screen = UsableScreenArea();
    // A phone's screen gives the window all of it, whatever was stored on another screen.
    if (!stored && IsPhoneScreen(screen.width, screen.height)) stored = WindowGeometry{};
    if (!stored) return;
    stored = FitWindowToScreen(*stored, screen);
    gtk_window_move(window_->Widget(), stored->x, stored->y);
    gtk_window_resize(window_->Widget(), stored->width, stored->height);
    // Kept for OnMap, which moves the GdkWindow there once more when the window first maps.
    placeOnMap_ = stored;
}

void MainFrame::OnScreenSizeChanged(GdkScreen*, gpointer self) {
    auto* frame = static_cast<MainFrame*>(self);
    // A new change restarts the delay, so several quick changes lead to one refit.
    if (frame->refitTimer_) g_source_remove(frame->refitTimer_);
    // The monitor's area catches up with the screen's size a moment after the signal.
    frame->refitTimer_ = g_timeout_add(
        kRefitAfterTurnMs,
        [](gpointer data) -> gboolean {
            auto* f = static_cast<MainFrame*>(data);
            // Cleared first because returning G_SOURCE_REMOVE ends the source, and the destructor
            // must not remove it again.
            f->refitTimer_ = 0;
            f->FitToPhoneScreen();
            return G_SOURCE_REMOVE;
        },
        frame);
}

void MainFrame::FitToPhoneScreen() {
    const ScreenArea screen = UsableScreenArea();
    // Only phone screens are refitted, and not while in full screen; other windows keep their
    // place.
    if (!IsPhoneScreen(screen.width, screen.height) || IsFullScreen()) return;
    gtk_window_move(window_->Widget(), screen.x, screen.y);
    gtk_window_resize(window_->Widget(), screen.width, screen.height);
}

// ---- Events -----------------------------------------------------------------------------------

gboolean MainFrame::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    // Closing either window ends both processes, as Exit does.
    static_cast<MainFrame*>(self)->events_.OnClose();
    return TRUE;  // (not reached)
}

gboolean MainFrame::OnMap(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* frame = static_cast<MainFrame*>(self);
    // std::exchange empties placeOnMap_, so only the first map after ApplyStoredGeometry
    // repositions the window.
    if (auto place = std::exchange(frame->placeOnMap_, std::nullopt)) {
        // The stored place is the frame's top-left (what gtk_window_get_position reads): a move of
        // the window itself asks the window manager to put the frame there.
        if (GdkWindow* window = gtk_widget_get_window(widget))
            gdk_window_move(window, place->x, place->y);
    }
    frame->events_.OnMapped();
    // FALSE lets other map-event handlers run as well.
    return FALSE;
}

void MainFrame::PressSoftkey(bool left) {
    const int command = left ? leftCommand_ : rightCommand_;
    // A command of 0 (the right position on a bar that shows Menu) does nothing.
    if (command) events_.OnCommand(command);
}

void MainFrame::OnSoftkeyClicked(GtkButton* button, gpointer self) {
    auto* frame = static_cast<MainFrame*>(self);
    // Any button other than the left key counts as the right one.
    frame->PressSoftkey(GTK_WIDGET(button) == frame->leftKey_);
}

void MainFrame::OnMenuItem(GtkMenuItem* item, gpointer self) {
    static_cast<MainFrame*>(self)->events_.OnCommand(
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "command")));
}

bool MainFrame::InPageArea(GtkWidget* widget) const {
    // Counts the overlay itself or any widget inside it; a null focus is outside.
    return widget && (widget == overlay_ || gtk_widget_is_ancestor(widget, overlay_));
}

bool MainFrame::OnKeyEvent(GdkEventKey* event) {
    const bool press = event->type == GDK_KEY_PRESS;
    if (press && (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab)) {
        // A Tab the page cannot use moves the focus out of the page view, and the view then hands
        // the same key press back to the window, which would move it once more (from the page
        // straight to the second soft key). The press comes back with its time: drop it then.
        GtkWidget* focus = gtk_window_get_focus(Toplevel());
        if (InPageArea(focus)) {
            tabLeavingPage_ = event->time;
        } else if (tabLeavingPage_ && event->time == tabLeavingPage_) {
            tabLeavingPage_ = 0;
            return true;
        }
    }
    // These keys go to OnKey on both press and release; every other key is handled only on press.
    if (const uint32_t code = KeyCode(event->keyval)) return events_.OnKey(press, code);
    if (!press) return false;
    switch (event->keyval) {
        case GDK_KEY_F1:
            PressSoftkey(true);
            return true;
        case GDK_KEY_F2:
            // F2 runs the right soft key's command, or opens the menu when the bar shows Menu
            // instead.
            if (rightCommand_)
                events_.OnCommand(rightCommand_);
            else
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(menuKey_), TRUE);
            return true;
        default:
            // The events' answer decides whether the key is consumed.
            return events_.OnKeyPress(event->keyval);
    }
}

gboolean MainFrame::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    // TRUE stops the key event here; FALSE lets GTK go on with its own handling.
    return static_cast<MainFrame*>(self)->OnKeyEvent(event) ? TRUE : FALSE;
}
