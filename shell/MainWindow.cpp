/*
 * Runs the one top-level window of either process role. The player process shows a splash, starts
 * the menu process through MenuLauncher, and plays the videos it is handed. The menu process shows
 * the pages and playlists; to play a video it stores the title and link in the settings file and
 * ends, so the player can pick them up. The two processes find each other through the ids and
 * window ids they publish in SettingsStore and through window requests. GTK handlers are static
 * members that receive the MainWindow as their data pointer, and Create must run first: it builds
 * the widgets and realises the window, whose id exists only after that.
 */
#include "shell/MainWindow.h"

#include <gdk/gdkkeysyms.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "engine/WaveOutRenderer.h"
#include "net/DeviceQuery.h"
#include "net/PageDownloader.h"
#include "net/ServerList.h"
#include "net/TuningFileLoader.h"
#include "platform/MainWindowMessages.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Thread.h"
#include "platform/Tick.h"
#include "platform/gtk/DefaultHandler.h"
#include "platform/gtk/GtkScreenSurface.h"
#include "platform/gtk/GtkUiThread.h"
#include "platform/gtk/GtkVideoWindow.h"
#include "platform/gtk/ScreenSaverInhibit.h"
#include "platform/gtk/X11Windows.h"
#include "platform/webkit/WebKitHtmlView.h"
#include "shell/Trace.h"
#include "shell/menu/LocalPages.h"
#include "shell/playback/VolumeSteps.h"
#include "stream/TuningConfig.h"

namespace {

// Set in the constructor and cleared in the destructor. The tasks posted from ShowProvider and
// PlaybackOpened skip their work once it is null.
MainWindow* g_mainWindow = nullptr;

// The splash lasts this long, and it also bounds the wait a menu started during the splash accepts
// before it reveals itself.
constexpr int kSplashMs = 2000;
// Allocations that arrive within this many milliseconds of the first one are handled by a single
// CheckLayout.
constexpr int kLayoutSettleMs = 120;
// When audio is reopened on resume, at least this long passes between pause and resume. Paused at
// tick 10000 and Play pressed at 10500 leaves a timer of 2000 - 500 = 1500 ms.
constexpr int kResumeDelayMs = 2000;
// This is the wait passed to the playback runner's Shutdown in QuitAll.
constexpr int kQuitPlaybackWaitMs = 1500;
constexpr int kNameBarHeight = 22;
constexpr int kVolumeWidth = 26;
// Compared with OemInfoString as the player starts; a match makes every resume reopen the audio
// device.
constexpr char kOemWithResumeWorkaround[] = "HERM100";
// The selectors match the widget named "namebar" in BuildNameBar and its label.
constexpr char kStyle[] =
    "#namebar{background-color:#000000}"
    "#namebar label{color:#ffffff;padding-left:4px}";

// One soft key or menu entry. In the menu list a null label makes a separator, and in BarKeys a
// command of 0 means the key opens the menu.
struct KeyName {
    const char* label;
    int command;
};

// Left and right soft key of each bar; a right command of 0 opens the menu.
void BarKeys(SoftkeyBar bar, KeyName* left, KeyName* right) {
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

// Only the cursor and volume keys map to program key codes; a result of 0 makes OnKeyEvent handle
// the key itself.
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

void SetAccessibleName(GtkWidget* widget, const char* name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name);
}

// The speaker and as many bars as the level has quarters (0 to 4).
void DrawVolumePicture(cairo_t* cr, int width, int height, int level) {
    // Bars i = 0 to 3 are 4, 8, 12 and 16 pixels high, starting at x = 12 in steps of 3.5. With
    // level 2, the first two bars are green and the other two grey. The last bar ends at x = 25,
    // inside the 26-pixel area.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    const double mid = height / 2.0;
    cairo_rectangle(cr, 2, mid - 3, 4, 6);
    cairo_fill(cr);
    cairo_move_to(cr, 6, mid - 3);
    cairo_line_to(cr, 10, mid - 7);
    cairo_line_to(cr, 10, mid + 7);
    cairo_line_to(cr, 6, mid + 3);
    cairo_close_path(cr);
    cairo_fill(cr);
    for (int i = 0; i < 4; ++i) {
        const double barHeight = 4 + i * 4;
        if (i < level)
            cairo_set_source_rgb(cr, 0.2, 0.9, 0.3);
        else
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_rectangle(cr, 12 + i * 3.5, height - 3 - barHeight, 2.5, barHeight);
        cairo_fill(cr);
    }
    (void)width;
}

void DrawSplashPicture(cairo_t* cr, int width, int height) {
    cairo_set_source_rgb(cr, 0.06, 0.12, 0.19);
    cairo_paint(cr);
    const double size = 135;
    // The 135-pixel rounded square is centred and lifted 20 pixels. In a 480 x 580 area its corner
    // is at (172.5, 202.5), and the name is drawn 44 pixels below its bottom edge.
    const double x = (width - size) / 2.0, y = (height - size) / 2.0 - 20;
    const double r = 24;
    // Four quarter arcs of radius 24, one per corner, are joined by the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + size - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + size - r, y + size - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + size - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1.0, 0.8, 0.2);
    cairo_fill(cr);
    cairo_move_to(cr, x + 48, y + 34);
    cairo_line_to(cr, x + 48, y + 101);
    cairo_line_to(cr, x + 104, y + 67.5);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.06, 0.12, 0.19);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 28);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "QeloZy", &extents);
    cairo_move_to(cr, (width - extents.width) / 2.0 - extents.x_bearing, y + size + 44);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, "QeloZy");
}

// A null answer gives the empty text; otherwise exactly length bytes are copied before the buffer
// is freed.
std::string ResolveStream(const Tuning& tuning, const std::string& address) {
    uint32_t length = 0;
    char* answer = DownloadToMemory(tuning, address.c_str(), &length);
    std::string location = answer ? std::string(answer, length) : std::string();
    std::free(answer);
    return location;
}

// The width of the whole screen: a rotation changes it. The root window's own size catches up only
// after "size-changed" has been emitted, so the screen's is the one to read there.
int ScreenWidth() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gdk_screen_get_width(gdk_screen_get_default());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

[[noreturn]] void EndProcess(int status) {
    Trace("exit", std::to_string(status));
    // _exit skips stdio's own flushing and every destructor, so all buffered output is written
    // here first.
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

// Navigation turns page names into addresses through PageUrl, and the power request's two
// functions inhibit and release the screen saver.
MainWindow::MainWindow(ProcessRole role)
    : role_(role),
      navigation_(*this, [](const char* path) { return PageUrl(path); }),
      powerRequest_({&InhibitScreenSaver, &UninhibitScreenSaver}) {
    g_mainWindow = this;
}

MainWindow::~MainWindow() {
    // Pending GLib timeouts hold this object as their data, so removing them first keeps any of
    // them from firing on a destroyed window.
    StopTimers();
    g_mainWindow = nullptr;
}

void MainWindow::StopTimers() {
    for (guint* timer : {&layoutTimer_, &splashTimer_, &resumeTimer_, &revealTimer_}) {
        // Each id goes back to 0 because the timer callbacks and OnOverlayAllocate test for 0 to
        // know that no timer is pending.
        if (*timer) g_source_remove(*timer);
        *timer = 0;
    }
}

GtkWindow* MainWindow::Toplevel() const { return frame_ ? frame_->Widget() : nullptr; }

// ---- Creation ---------------------------------------------------------------------------------

bool MainWindow::Create() {
    const bool player = role_ == ProcessRole::Player;
    WindowGeometry geometry;
    // A stored geometry sets the initial size; without one, WindowGeometry's own defaults are
    // used.
    if (auto stored = ParseWindowGeometry(settings_.ReadValue(kWindowGeometryValue)))
        geometry = *stored;
    frame_ = std::make_unique<GtkVideoWindow>(geometry.width, geometry.height, kDefaultCaption);
    // Only the player's window answers to the program's class, so a second start finds it.
    if (!frame_->Widget()) return false;
    // (The class is fixed at realisation; setting the window's own is the one sure way.)
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(frame_->Widget(), "qelozy",
                           player ? kPlayerWindowClass : kMenuWindowClass);
    G_GNUC_END_IGNORE_DEPRECATIONS
    BuildWidgets();
    ApplyStoredGeometry();
    // The window is realised now so that its X window id exists before it is published in the
    // settings file.
    gtk_widget_realize(GTK_WIDGET(frame_->Widget()));
    const uint32_t windowId = XWindowIdOf(GTK_WIDGET(frame_->Widget()));
    // This is the starting width. OnScreenChanged compares against it, so only a real change of
    // width counts as a rotation.
    screenWidth_ = ScreenWidth();
    g_signal_connect(gdk_screen_get_default(), "size-changed", G_CALLBACK(OnScreenChanged), this);

    if (player) {
        // The menu reads these values: GetPlayerKeyId to tell the player it is shown, and
        // GetPlayerId to ask it to quit.
        settings_.SetPlayerId(static_cast<uint32_t>(getpid()));
        settings_.SetPlayerKeyId(windowId);
        // These are requests the menu sends to this window. Activate brings the right window
        // forward; any other request, MenuShown, hides the player.
        WatchWindowRequests(GTK_WIDGET(frame_->Widget()),
                            [this](WindowRequest request, uint32_t time) {
                                if (request == WindowRequest::Activate)
                                    OnActivateRequest(time);
                                else
                                    OnMenuShown();
                            });
        // Either of the launcher's first two actions ends both processes through QuitAll on the UI
        // thread; the third action is left empty.
        launcher_ = std::make_unique<MenuLauncher>(MenuLauncher::Actions{
            [] { PostToUiThread([] { g_mainWindow->QuitAll(); }); },
            [] { PostToUiThread([] { g_mainWindow->QuitAll(); }); },
            {},
        });
        playerEvents_ = std::make_unique<PlayerEventsToUi>(*this);
        // The runner resolves a stream address by downloading it with the current tuning, and it
        // draws into the frame and the video window.
        playback_ = std::make_unique<PlaybackRunner>(
            *this, *playerEvents_, powerRequest_, tuning_, frame_.get(), &videoWindow_,
            [this](const std::string& address) { return ResolveStream(tuning_, address); });
        gtk_stack_set_visible_child_name(GTK_STACK(stack_), "splash");
        gtk_widget_show_all(GTK_WIDGET(frame_->Widget()));
        // The menu gets ready behind the splash and shows itself as the splash ends.
        StoreGeometry();
        // The deadline is MonotonicMs() + 2000, the same moment the splash timer below fires.
        launcher_->Start(MonotonicMs() + kSplashMs);
        // The source returns G_SOURCE_REMOVE, so it fires once, and splashTimer_ is cleared so
        // that StopTimers does not remove a finished source.
        splashTimer_ = g_timeout_add(
            kSplashMs,
            [](gpointer self) -> gboolean {
                auto* window = static_cast<MainWindow*>(self);
                window->splashTimer_ = 0;
                window->FinishPlayerStart();
                return G_SOURCE_REMOVE;
            },
            this);
        Trace("splash-shown");
    } else {
        settings_.SetParserId(static_cast<uint32_t>(getpid()));
        // The window id lets the player's OnActivateRequest forward activation to this window.
        settings_.SetParserKeyId(windowId);
        SetCaption(navigation_.Caption());
        ShowBlankPage();
        // A menu started during the player's splash prepares its page unseen until the splash
        // ends.
        const char* revealAt = std::getenv(kRevealAtVariable);
        // The deadline is on the same monotonic clock as the player's: a deadline of 50000 read at
        // 49200 gives a wait of 800 ms. A missing variable gives 0, and any wait outside (0, 2000]
        // shows the window at once.
        const double wait = revealAt ? std::atof(revealAt) - MonotonicMs() : 0;
        // The stack is shown inside the still hidden window so that it can switch to "main" below.
        gtk_widget_show_all(stack_);
        if (wait > 0 && wait <= kSplashMs) {
            revealTimer_ = g_timeout_add(
                static_cast<guint>(wait),
                [](gpointer self) -> gboolean {
                    auto* window = static_cast<MainWindow*>(self);
                    window->revealTimer_ = 0;
                    gtk_widget_show(GTK_WIDGET(window->frame_->Widget()));
                    return G_SOURCE_REMOVE;
                },
                this);
        } else {
            gtk_widget_show(GTK_WIDGET(frame_->Widget()));
        }
        // (A stack shows only a child that is itself shown.)
        gtk_stack_set_visible_child_name(GTK_STACK(stack_), "main");
        // The page starts loading while the window may still be hidden.
        StartMenuContent();
        // The tuning is loaded after the content has started; InstallationId reads the id of the
        // realised window.
        LoadTuningConfig(tuning_, InstallationId());
        SetServerListTuning(tuning_);
    }
    return true;
}

void MainWindow::BuildWidgets() {
    GtkCssProvider* css = gtk_css_provider_new();
    // A length of -1 means the style text runs to its zero byte. The screen keeps its own
    // reference to the provider, so it can be released at once.
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    GtkWindow* window = frame_->Widget();
    gtk_window_set_icon_name(window, "qelozy");
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), this);
    // Releases come here too: OnKeyEvent passes them to OnKey, where they count only for the
    // volume keys' page scrolling.
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(window, "map-event", G_CALLBACK(OnMap), this);
    // Full screen hides both bars so the picture fills the window; without a window manager,
    // EmulateFullScreen also covers the monitor.
    frame_->SetFullScreenHook([this](bool fullScreen) {
        if (softkeyBar_) gtk_widget_set_visible(softkeyBar_, !fullScreen);
        if (nameBar_) gtk_widget_set_visible(nameBar_, !fullScreen);
        EmulateFullScreen(fullScreen);
    });

    stack_ = gtk_stack_new();
    GtkWidget* splash = gtk_drawing_area_new();
    SetAccessibleName(splash, "QeloZy splash");
    g_signal_connect(splash, "draw", G_CALLBACK(OnSplashDraw), this);
    gtk_stack_add_named(GTK_STACK(stack_), splash, "splash");

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    pageView_ = std::make_unique<WebKitHtmlView>(this);
    // The playlist commands find thumbnails through the file address of the images folder.
    playlists_ = std::make_unique<PlaylistCommands>(favourites_, settings_, *pageView_, *this,
                                                    ServiceFromNet(tuning_),
                                                    FileAddress(SettingsStore::ImagesFolder()));
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay_), pageView_->Widget());
    g_signal_connect(overlay_, "size-allocate", G_CALLBACK(OnOverlayAllocate), this);
    gtk_box_pack_start(GTK_BOX(column), overlay_, TRUE, TRUE, 0);
    // Only the player has the name bar, with the video's name and the volume picture.
    if (role_ == ProcessRole::Player)
        gtk_box_pack_start(GTK_BOX(column), BuildNameBar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), BuildSoftkeyBar(), FALSE, FALSE, 0);
    gtk_stack_add_named(GTK_STACK(stack_), column, "main");
    frame_->SetContent(stack_);
    // The bar starts with Channels and Menu; the terms page or a playback changes it later.
    SetSoftkeys(BAR_CHANNELS);
}

GtkWidget* MainWindow::BuildSoftkeyBar() {
    softkeyBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(softkeyBar_), TRUE);
    // SetSoftkeys, the last step of BuildWidgets, replaces these labels.
    leftKey_ = gtk_button_new_with_label("Channels");
    rightKey_ = gtk_button_new_with_label("Stop");
    menuKey_ = gtk_menu_button_new();
    gtk_button_set_label(GTK_BUTTON(menuKey_), "Menu");
    g_signal_connect(leftKey_, "clicked", G_CALLBACK(OnSoftkeyClicked), this);
    g_signal_connect(rightKey_, "clicked", G_CALLBACK(OnSoftkeyClicked), this);
    // show_all must not show both of these; SetSoftkeys shows exactly one of the right key and the
    // menu button.
    gtk_widget_set_no_show_all(rightKey_, TRUE);
    gtk_widget_set_no_show_all(menuKey_, TRUE);

    menu_ = gtk_menu_new();
    const KeyName items[] = {{"Home", CMD_HOME},     {"Back", CMD_BACK_MENU}, {"VBox", CMD_VBOX},
                             {"myFavs", CMD_MYFAVS}, {"Help", CMD_HELP},      {nullptr, 0},
                             {"Exit", CMD_EXIT}};
    for (const KeyName& item : items) {
        GtkWidget* entry =
            item.label ? gtk_menu_item_new_with_label(item.label) : gtk_separator_menu_item_new();
        if (item.label) {
            // The command is stored on the item itself so OnMenuItem can read it back, and
            // menuItems_ lets EnableMenuItem reach the item by its command.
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

GtkWidget* MainWindow::BuildNameBar() {
    nameBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_name(nameBar_, "namebar");
    gtk_widget_set_size_request(nameBar_, -1, kNameBarHeight);
    nameLabel_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(nameLabel_), 0);
    // Long names are cut at the end with an ellipsis instead of widening the window.
    gtk_label_set_ellipsize(GTK_LABEL(nameLabel_), PANGO_ELLIPSIZE_END);
    volumeArea_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(volumeArea_, kVolumeWidth, kNameBarHeight);
    SetAccessibleName(volumeArea_, "Volume");
    g_signal_connect(volumeArea_, "draw", G_CALLBACK(OnVolumeDraw), this);
    gtk_box_pack_start(GTK_BOX(nameBar_), nameLabel_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(nameBar_), volumeArea_, FALSE, FALSE, 0);
    return nameBar_;
}

void MainWindow::FinishPlayerStart() {
    // This runs once the splash timer fires: the window switches to its main page, and only now
    // does the player load its tuning.
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "main");
    SetCaption(navigation_.Caption());
    ShowBlankPage();
    if (OemInfoString() == kOemWithResumeWorkaround) SetReopenAudioOnResume();
    LoadTuningConfig(tuning_, InstallationId());
    SetServerListTuning(tuning_);
    // Each playback allocates its own memory; a device that cannot hold one is told so at once.
    if (!PlaybackSession::Create(tuning_)) {
        // QuitAll ends the process, so the player never goes on without a playback session.
        ShowMessageBox(kOutOfMemoryText, "Zy");
        QuitAll();
    }
}

void MainWindow::StartMenuContent() {
    // Nothing else is shown until the terms are accepted; AcceptTerms continues from there.
    if (!settings_.IsEulaAccepted()) {
        ShowTermsOfService();
        return;
    }
    const std::string previous = GetPrevUrl(settings_);
    if (!previous.empty()) {
        // A previous page that contains '/' is an address; one without '/' is a playlist's name,
        // so "Road trips" opens that playlist.
        if (previous.find('/') != std::string::npos) {
            NavigateTo(previous);
        } else {
            // A playlist's name: playback started from its page.
            playlists_->OpenPlaylist(previous);
        }
    } else {
        std::string home;
        HomeAddressWithQuery(&home);
        NavigateTo(home);
        // The home page has nowhere to go back to; EnablePageCommands turns both items on again.
        EnableMenuItem(CMD_BACK_MENU, false);
        EnableMenuItem(CMD_HOME, false);
    }
    navigation_.SetVBoxEnabled(true);
    EnableMenuItem(CMD_VBOX, true);
}

void MainWindow::ShowTermsOfService() {
    SetSoftkeys(BAR_TERMS);
    const std::string terms = TermsOfServicePage();
    // Without the terms the program cannot go on: QuitAll ends the process before the page is
    // touched.
    if (terms.empty()) {
        ShowMessageBox(kEulaMissingText, "qelo");
        QuitAll();
    }
    pageView_->Clear();
    pageView_->AddText(terms);
    pageView_->EndOfSource();
    Trace("terms-shown");
}

void MainWindow::AcceptTerms() {
    // Stored first, so a later start skips the terms page.
    settings_.SetEulaAccepted();
    SetSoftkeys(BAR_CHANNELS);
    std::string home;
    HomeAddressWithQuery(&home);
    NavigateTo(home);
    navigation_.SetVBoxEnabled(true);
    EnableMenuItem(CMD_VBOX, true);
    EnableMenuItem(CMD_BACK_MENU, false);
    EnableMenuItem(CMD_HOME, false);
}

std::string MainWindow::InstallationId() {
    // The window id matters only the first time, when the identifier is made and stored.
    return settings_.GetInstallationId(XWindowIdOf(GTK_WIDGET(frame_->Widget())));
}

// This is the home page address followed by the device query that carries the installation id.
void MainWindow::HomeAddressWithQuery(std::string* address) {
    *address = PageUrl(PAGE_HOME) + BuildDeviceQuery(DeviceQueryVariant::Home, InstallationId());
}

void MainWindow::ShowBlankPage() {
    pageView_->Clear();
    pageView_->AddText(BlankPage());
    pageView_->EndOfSource();
}

// The buffering page is built with the images folder; PlayVideo makes sure buff.gif is there
// before calling this.
void MainWindow::ShowBufferingPage() {
    pageView_->Clear();
    pageView_->AddText(BufferingPage(SettingsStore::ImagesFolder()));
    pageView_->EndOfSource();
}

void MainWindow::EmulateFullScreen(bool fullScreen) {
    // Without a window manager nobody acts on the request: cover the monitor ourselves.
    if (WindowManagerHandlesFullScreen() || fullScreen == emulatedFullScreen_) return;
    GtkWindow* window = frame_->Widget();
    if (fullScreen) {
        gtk_window_get_position(window, &beforeFullScreen_.x, &beforeFullScreen_.y);
        gtk_window_get_size(window, &beforeFullScreen_.width, &beforeFullScreen_.height);
        GdkRectangle monitor{};
        gdk_monitor_get_geometry(
            gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                              gtk_widget_get_window(GTK_WIDGET(window))),
            &monitor);
        gtk_window_move(window, monitor.x, monitor.y);
        gtk_window_resize(window, monitor.width, monitor.height);
    } else {
        // Leaving restores the position and size saved when entering.
        gtk_window_move(window, beforeFullScreen_.x, beforeFullScreen_.y);
        gtk_window_resize(window, beforeFullScreen_.width, beforeFullScreen_.height);
    }
    emulatedFullScreen_ = fullScreen;
}

bool MainWindow::IsFullScreen() const {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(frame_->Widget()));
    // The emulated state is checked first because the emulation only moves and resizes the window,
    // which sets no FULLSCREEN state.
    return emulatedFullScreen_ ||
           (window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN));
}

void MainWindow::StoreGeometry() {
    GtkWindow* window = frame_->Widget();
    // A hidden or full-screen window is not stored, so the stored geometry stays that of a normal
    // window.
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || IsFullScreen()) return;
    WindowGeometry geometry;
    gtk_window_get_position(window, &geometry.x, &geometry.y);
    gtk_window_get_size(window, &geometry.width, &geometry.height);
    settings_.WriteValue(kWindowGeometryValue, FormatWindowGeometry(geometry));
}

void MainWindow::ApplyStoredGeometry() {
    auto stored = ParseWindowGeometry(settings_.ReadValue(kWindowGeometryValue));
    if (!stored) return;
    gtk_window_move(frame_->Widget(), stored->x, stored->y);
    gtk_window_resize(frame_->Widget(), stored->width, stored->height);
}

// ---- Quitting ---------------------------------------------------------------------------------

void MainWindow::QuitAll() {
    // Each role clears its own ids before the process ends, so the other process reads them as
    // absent (-1), and each role also asks the other to quit.
    Trace("quit-all");
    BeginUiShutdown();
    if (role_ == ProcessRole::Player) {
        settings_.SetPlayerId(0);
        settings_.SetPlayerKeyId(0);
        // The menu's pid comes from the launcher that started it, not from the settings file.
        if (launcher_ && launcher_->MenuPid() > 0) AskProcessToQuit(launcher_->MenuPid());
        if (playback_) playback_->Shutdown(kQuitPlaybackWaitMs);
        UninhibitScreenSaver();
    } else {
        StoreGeometry();
        settings_.SetParserId(0);
        settings_.SetParserKeyId(0);
        AskProcessToQuit(settings_.GetPlayerId());
    }
    // EndProcess does not return, so nothing after a call to QuitAll runs.
    EndProcess(QUIT_ALL_EXIT_STATUS);
}

void MainWindow::QuitOnRequest() {
    // For the player, QuitAll ends the process, so only the menu reaches the lines below.
    if (role_ == ProcessRole::Player) QuitAll();
    // The player asked (or will learn it from the status): only this process ends.
    Trace("quit-requested");
    BeginUiShutdown();
    StoreGeometry();
    settings_.SetParserId(0);
    settings_.SetParserKeyId(0);
    EndProcess(QUIT_ALL_EXIT_STATUS);
}

// QuitAll ends the process before this handler would return.
gboolean MainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    // Closing either window ends both processes, as Exit does.
    static_cast<MainWindow*>(self)->QuitAll();
}

// ---- Hand-over --------------------------------------------------------------------------------

void MainWindow::HandOverVideo(const std::string& title, const std::string& link) {
    Trace("hand-over", link);
    // The player's OnPlayHandOver reads the title and link, and the next menu's StartMenuContent
    // reads the previous page.
    settings_.SetPlayName(title);
    settings_.SetPlayUrl(link);
    SetPrevUrl(settings_, navigation_.CurrentPage());
    // Only the process id is cleared; the window id stays in the file.
    settings_.SetParserId(0);
    StoreGeometry();
    BeginUiShutdown();
    // The process ends with HAND_OVER_EXIT_STATUS rather than QUIT_ALL_EXIT_STATUS, which QuitAll
    // uses.
    EndProcess(HAND_OVER_EXIT_STATUS);
}

void MainWindow::OnPlayHandOver() {
    const std::string name = settings_.GetPlayName();
    const std::string link = settings_.GetPlayUrl();
    // Read once: a later hand-over that carries nothing must not replay this video.
    settings_.SetPlayUrl("");
    // An empty link, such as one already taken, brings the menu back instead of playing anything.
    if (link.empty()) {
        OnRelaunchMenu();
        return;
    }
    PlayVideo(name, link);
}

void MainWindow::OnMenuShown() {
    // The menu covers the user's view now: the player waits out of sight.
    if (role_ != ProcessRole::Player || (playback_ && playback_->Busy())) return;
    Trace("player-hidden");
    gtk_widget_hide(GTK_WIDGET(frame_->Widget()));
}

void MainWindow::OnActivateRequest(uint32_t time) {
    Trace("activate-request");
    const int32_t menuWindow = settings_.GetParserKeyId();
    // Activation goes to the menu when one runs and has published a window; otherwise, or when
    // activating it fails, the player shows itself.
    if (launcher_ && launcher_->MenuPid() > 0 && menuWindow > 0 &&
        ActivateForeignWindow(static_cast<uint32_t>(menuWindow), time))
        return;
    gtk_widget_show(GTK_WIDGET(frame_->Widget()));
    gtk_window_present_with_time(frame_->Widget(), time ? time : GDK_CURRENT_TIME);
}

gboolean MainWindow::OnMap(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // The menu tells the player only once, on its first map, so the player can hide; later maps
    // send nothing.
    if (window->role_ == ProcessRole::Menu && !window->menuShownSignalSent_) {
        window->menuShownSignalSent_ = true;
        Trace("window-shown");
        const int32_t player = window->settings_.GetPlayerKeyId();
        // GetPlayerKeyId gives -1 when no player has published a window, and then no request is
        // sent.
        if (player > 0) SendWindowRequest(static_cast<uint32_t>(player), WindowRequest::MenuShown);
    }
    return FALSE;
}

// ---- Messages and commands --------------------------------------------------------------------

void MainWindow::OnMessage(uint32_t message, intptr_t) {
    // These are messages posted to the main window, such as WM_RELAUNCH_MENU from PlaybackEnded;
    // unknown messages are ignored.
    switch (message) {
        case WM_RELAUNCH_MENU:
            OnRelaunchMenu();
            break;
        case WM_PLAY_HANDOVER:
            OnPlayHandOver();
            break;
        case WM_PHONE_STATE:
            OnIncomingCall();
            break;
        default:
            break;
    }
}

void MainWindow::OnCommand(int command) {
    Trace("command", std::to_string(command));
    switch (command) {
        case CMD_HOME:
            NavigateTo(PageUrl(PAGE_HOME));
            // On the home page, Home has nothing left to do.
            EnableMenuItem(CMD_HOME, false);
            break;
        case CMD_BACK_SOFTKEY:
        case CMD_BACK_MENU:
            navigation_.Back();
            break;
        case CMD_CHANNELS:
            NavigateTo(PageUrl(PAGE_CHANNELS));
            break;
        case CMD_MYFAVS:
            ShowPlaylists(1);
            break;
        case CMD_VBOX:
            NavigateTo(PageUrl(PAGE_VBOX) +
                       BuildDeviceQuery(DeviceQueryVariant::VBox, InstallationId()));
            break;
        case CMD_HELP:
            NavigateTo(PageUrl(PAGE_HELP));
            break;
        case CMD_ACCEPT:
            AcceptTerms();
            break;
        case CMD_DECLINE:
        case CMD_EXIT:
            // QuitAll ends the process, so the pause case below is never reached from here.
            QuitAll();
        case CMD_PAUSE_PLAY:
            TogglePause();
            break;
        case CMD_STOP:
            StopCommand();
            break;
        default:
            break;
    }
}

void MainWindow::OnSoftkeyClicked(GtkButton* button, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    const int command =
        GTK_WIDGET(button) == window->leftKey_ ? window->leftCommand_ : window->rightCommand_;
    if (command) window->OnCommand(command);
}

void MainWindow::OnMenuItem(GtkMenuItem* item, gpointer self) {
    static_cast<MainWindow*>(self)->OnCommand(
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "command")));
}

// ---- Navigation host --------------------------------------------------------------------------

void MainWindow::SetCaption(const std::string& caption) {
    gtk_window_set_title(frame_->Widget(), caption.c_str());
}

void MainWindow::SetSoftkeys(SoftkeyBar bar) {
    // bar_ is kept for OnKeyEvent, which decides from it which keys act.
    bar_ = bar;
    KeyName left{}, right{};
    BarKeys(bar, &left, &right);
    leftCommand_ = left.command;
    rightCommand_ = right.command;
    gtk_button_set_label(GTK_BUTTON(leftKey_), left.label);
    // BAR_PLAYBACK has Stop as its right command, so Stop shows and the menu button hides;
    // BAR_CHANNELS has 0 there, so Menu shows instead.
    if (right.command) {
        gtk_button_set_label(GTK_BUTTON(rightKey_), right.label);
        gtk_widget_show(rightKey_);
        gtk_widget_hide(menuKey_);
    } else {
        gtk_widget_hide(rightKey_);
        gtk_widget_show(menuKey_);
    }
}

void MainWindow::EnableMenuItem(ShellCommand item, bool enabled) {
    auto found = menuItems_.find(item);
    // Commands without a menu item, such as the soft keys' own, are ignored.
    if (found != menuItems_.end()) gtk_widget_set_sensitive(found->second, enabled);
}

void MainWindow::NavigateTo(const std::string& address) { pageView_->Navigate(address); }

void MainWindow::SetBusyCursor(bool busy) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(frame_->Widget()));
    if (!window) return;
    GdkCursor* cursor =
        busy ? gdk_cursor_new_for_display(gdk_window_get_display(window), GDK_WATCH) : nullptr;
    gdk_window_set_cursor(window, cursor);
    if (cursor) g_object_unref(cursor);
}

void MainWindow::EnsureImage(const char* name) { ::EnsureImage(name); }

// ---- Page view notifications ------------------------------------------------------------------

bool MainWindow::OnLinkClicked(const std::string& target) {
    Trace("link", target);
    return ::OnLinkClicked(target, *this);
}

void MainWindow::OnBeforeNavigate(const std::string& target) {
    Trace("before-navigate", target);
    navigation_.OnBeforeNavigate(target);
}

void MainWindow::OnNavigateComplete(const std::string& target) {
    navigation_.OnNavigateComplete(target);
}

void MainWindow::OnDocumentComplete(const std::string& target) {
    SetBusyCursor(false);
    Trace("page-loaded", target);
}

void MainWindow::OnTitle(const std::string& title) {
    navigation_.OnTitle(title);
    Trace("title", title);
}

// ---- Link commands ----------------------------------------------------------------------------

void MainWindow::PlayVideo(const std::string& title, const std::string& link) {
    // The menu only hands the video over, and HandOverVideo ends the process, so the rest of this
    // method runs only in the player.
    if (role_ == ProcessRole::Menu) HandOverVideo(title, link);
    Trace("play-request", link);
    // The player shows itself where the menu's window stood.
    if (auto stored = ParseWindowGeometry(settings_.ReadValue(kWindowGeometryValue))) {
        gtk_window_move(frame_->Widget(), stored->x, stored->y);
        gtk_window_resize(frame_->Widget(), stored->width, stored->height);
    }
    videoName_ = title;
    SetNameText(title);
    SetSoftkeys(BAR_PLAYBACK);
    currentStreamLink_ = link;
    ::EnsureImage("buff.gif");
    ShowBufferingPage();
    // The UI thread's priority is set from the tuning for playback.
    SetThreadPriorityLevel(CurrentThreadId(), tuning_.values.MAINFRAME_THREAD_PRIORITY);
    // Per-video state starts over: not paused, no picture yet, no first frame traced and no
    // progress text.
    pausedForResume_ = false;
    uiPaused_ = false;
    firstFrameTraced_ = false;
    videoShown_ = false;
    lastProgress_.clear();
    // A fresh screen surface for the current layout is made and registered before the video is
    // requested.
    PrepareScreen();
    playback_->OpenVideoRequest(false, link, PageUrl(PAGE_FLV_PATH) + link);
    gtk_widget_show(GTK_WIDGET(frame_->Widget()));
    gtk_window_present(frame_->Widget());
    // The frame clock exists once the window is realised, and the handler is connected only once
    // across all videos.
    if (!paintWatched_) {
        if (GdkFrameClock* clock =
                gdk_window_get_frame_clock(gtk_widget_get_window(GTK_WIDGET(frame_->Widget())))) {
            g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), this);
            paintWatched_ = true;
        }
    }
}

void MainWindow::KeepFavourite(const std::string& link) { playlists_->KeepFavourite(link); }

void MainWindow::ShowPlaylists(int mode) { playlists_->ShowPlaylists(mode); }

void MainWindow::AddFavouriteTo(const std::string& playlist) {
    playlists_->AddFavouriteTo(playlist);
}

void MainWindow::RenamePlaylist(const std::string& query) { playlists_->RenamePlaylist(query); }

void MainWindow::DeletePlaylist(const std::string& name) { playlists_->DeletePlaylist(name); }

void MainWindow::DeleteVideo(const std::string& key) { playlists_->DeleteVideo(key); }

void MainWindow::PlayFromPlaylist(const std::string& payload) {
    const PlayPayload play = SplitPlayPayload(payload);
    PlayVideo(play.title, play.link);
}

void MainWindow::OpenPlaylist(const std::string& name) { playlists_->OpenPlaylist(name); }

void MainWindow::EnablePageCommands() {
    EnableMenuItem(CMD_BACK_MENU, true);
    EnableMenuItem(CMD_HOME, true);
    EnableMenuItem(CMD_VBOX, navigation_.VBoxEnabled());
}

void MainWindow::SetCurrentPage(const std::string& page) { navigation_.SetCurrentPage(page); }

void MainWindow::OpenInBrowserAndQuit(const std::string& address) {
    Trace("open-browser", address);
    // A text that is not a web address, or one that no handler opens, shows the download message;
    // either way both processes end.
    if (!IsWebAddress(address) || !OpenWithDefaultHandler(address))
        ShowMessageBox(std::string(kDownloadNewVersionText) + kDownloadSite, "Zy");
    QuitAll();
}

void MainWindow::CreatePlaylist(const std::string& query) { playlists_->CreatePlaylist(query); }

// ---- Playback ---------------------------------------------------------------------------------

bool MainWindow::HasPlayer() {
    // The empty callback only asks whether WithPlayer found a player to run on.
    return playback_ && playback_->WithPlayer([](CPlayer&) {});
}

void MainWindow::ShowProvider(const std::string& label) {
    // The label is copied into the task, which sets the caption on the UI thread unless the window
    // is gone by then.
    PostToUiThread([label] {
        if (g_mainWindow) g_mainWindow->SetCaption(label);
    });
}

void MainWindow::PlaybackOpened() {
    Trace("playback-opened");
    PostToUiThread([] {
        if (g_mainWindow) g_mainWindow->CheckLayout();
    });
}

void MainWindow::PlaybackEnded() {
    Trace("playback-ended");
    // The message is posted, so the menu comes back through OnMessage on the UI thread.
    PostMainWindowMessage(WM_RELAUNCH_MENU);
}

void MainWindow::OnFirstPicture() {
    // The buffering page gives way to a blank one, and the screen appears only while the playback
    // is still busy.
    ShowBlankPage();
    if (screen_ && playback_ && playback_->Busy()) {
        gtk_widget_show(screen_->Widget());
        videoShown_ = true;
        Trace("video-shown");
    }
}

void MainWindow::OnPaused(bool fullScreen) {
    // A full-screen picture gives the task bar back as it pauses; the window moves below it.
    if (fullScreen) ShowTaskBarAndMoveBelowIt(*frame_);
}

void MainWindow::OnRelaunchMenu() {
    // A resume still waiting on its timer is dropped, since the video is over.
    if (resumeTimer_) g_source_remove(resumeTimer_);
    resumeTimer_ = 0;
    if (screen_) gtk_widget_hide(screen_->Widget());
    videoShown_ = false;
    if (IsFullScreen()) frame_->SetFullScreen(FULL_SCREEN_OFF_FLAGS);
    uiPaused_ = false;
    pausedForResume_ = false;
    SetNameText("");
    SetSoftkeys(BAR_CHANNELS);
    ShowBlankPage();
    // Retired screens are freed only once the playback thread has stopped; while it runs, they
    // stay alive.
    if (!playback_->ThreadRunning()) retiredScreens_.clear();
    EnableMenuItem(CMD_VBOX, navigation_.VBoxEnabled());
    StoreGeometry();
    // The menu is started again, this time with no reveal deadline.
    launcher_->Start();
}

void MainWindow::SetNameText(const std::string& text) {
    if (nameLabel_) gtk_label_set_text(GTK_LABEL(nameLabel_), text.c_str());
}

// Pausing and resuming share this entry point, and uiPaused_ tells which one applies.
void MainWindow::TogglePause() {
    if (!uiPaused_) {
        // The pause moment is recorded only when audio is reopened on resume, the only case that
        // reads it.
        if (reopenAudioOnResume_) pauseTick_ = GetTickCountMs();
        // The label and the flags change only when Pause succeeded.
        if (playback_->Pause(true)) {
            gtk_button_set_label(GTK_BUTTON(leftKey_), "Play");
            pausedForResume_ = true;
            uiPaused_ = true;
            Trace("paused");
        }
        return;
    }
    // A resume already waiting on its timer ignores further presses.
    if (resumeTimer_) return;
    const int32_t since = static_cast<int32_t>(GetTickCountMs() - pauseTick_);
    if (reopenAudioOnResume_ && since < kResumeDelayMs) {
        // The audio device needs a moment after a pause; wait for it without blocking the window.
        resumeTimer_ = g_timeout_add(
            kResumeDelayMs - since,
            [](gpointer self) -> gboolean {
                auto* window = static_cast<MainWindow*>(self);
                window->resumeTimer_ = 0;
                window->Resume();
                return G_SOURCE_REMOVE;
            },
            this);
        return;
    }
    Resume();
}

void MainWindow::Resume() {
    // Only a resume after a real pause rebuilds the display and, where set up, reopens the audio.
    if (pausedForResume_) {
        pausedForResume_ = false;
        // The surfaces are rebuilt for the window view, so a pause caused by a rotation resumes at
        // the new screen size.
        DisplayChange(false);
        if (reopenAudioOnResume_) {
            playback_->WithPlayer([](CPlayer& player) {
                if (CWaveOutRenderer* audio = player.AudioRenderer()) {
                    audio->Close();
                    audio->Open(16, AUDIO_OUTPUT_RATE);
                    // The volume drops one step for every 25 points below 100: at 50%, the new
                    // device is turned down (100 - 50) * 0.04 = 2 times.
                    const int steps = static_cast<int>((100 - player.VolumePercent()) * 0.04f);
                    for (int i = 0; i < steps; ++i) audio->ChangeVolume(false, VOLUME_STEP_PERCENT);
                }
            });
        }
        DrawVolumeIndicator();
    }
    playback_->OpenVideoRequest(false, "", "");
    uiPaused_ = false;
    gtk_button_set_label(GTK_BUTTON(leftKey_), "Pause");
    // The player's priority and this thread's priority go back to their playback levels.
    playback_->WithPlayer([](CPlayer& player) { player.RestorePlaybackPriority(); });
    SetThreadPriorityLevel(CurrentThreadId(), tuning_.values.MAINFRAME_THREAD_PRIORITY);
    Trace("resumed");
}

void MainWindow::StopCommand() {
    Trace("stop");
    playback_->Stop();
    pausedForResume_ = false;
}

void MainWindow::ToggleFullScreen() {
    // Entering full screen is left to the renderer; leaving goes through LeaveFullScreen, so the
    // frame also drops full screen and the bars return.
    bool leave = false;
    playback_->WithPlayer([&](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer()) {
            if (renderer->IsFullScreen())
                leave = true;
            else
                renderer->SetFullScreen(true);
        }
    });
    if (leave) LeaveFullScreen();
}

void MainWindow::LeaveFullScreen() {
    // The renderer only lays the picture out again; the window's bars come back here.
    playback_->WithPlayer([this](CPlayer& player) {
        IVideoRenderer* renderer = player.VideoRenderer();
        if (!renderer || !renderer->IsFullScreen()) return;
        // The frame's full-screen hook shows the bars before the renderer lays the picture out for
        // the window.
        frame_->SetFullScreen(FULL_SCREEN_OFF_FLAGS);
        renderer->SetFullScreen(false);
    });
}

void MainWindow::PrepareScreen() {
    if (!playback_->ThreadRunning()) retiredScreens_.clear();
    const int width = gtk_widget_get_allocated_width(overlay_);
    const int height = gtk_widget_get_allocated_height(overlay_);
    // A width or height of 1 or less means the overlay is not yet allocated, and 480 x 580 is used
    // instead.
    layoutAreaWidth_ = width > 1 ? width : 480;
    layoutAreaHeight_ = height > 1 ? height : 580;
    layoutFullScreen_ = false;
    layout_ = ComputeVideoLayout(layoutAreaWidth_, layoutAreaHeight_, false);
    if (screen_) {
        // The renderer is told to drop the old surface before its widget leaves the overlay.
        SetScreenSurface(nullptr);
        gtk_container_remove(GTK_CONTAINER(overlay_), screen_->Widget());
        // The old surface is kept in retiredScreens_, not destroyed, until the playback thread has
        // stopped.
        retiredScreens_.push_back(std::move(screen_));
    }
    screen_ = std::make_unique<GtkScreenSurface>(layout_.screenWidth, layout_.screenHeight);
    GtkWidget* area = screen_->Widget();
    // The surface is shown scaled to whatever the page view's area is.
    gtk_widget_set_size_request(area, -1, -1);
    gtk_widget_set_halign(area, GTK_ALIGN_FILL);
    gtk_widget_set_valign(area, GTK_ALIGN_FILL);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnScreenButton), this);
    SetAccessibleName(area, "Video");
    // The surface stays hidden through show_all calls until OnFirstPicture shows it.
    gtk_widget_set_no_show_all(area, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), area);
    gtk_widget_hide(area);
    videoWindow_.SetRect({0, 0, layout_.videoWidth, layout_.videoHeight});
    SetScreenSurface(screen_.get());
}

void MainWindow::DisplayChange(bool fullScreen) {
    // A new screen of the new size replaces the old one while the renderer holds none.
    const int width = std::max(1, gtk_widget_get_allocated_width(overlay_));
    const int height = std::max(1, gtk_widget_get_allocated_height(overlay_));
    const VideoLayout layout = ComputeVideoLayout(width, height, fullScreen);
    const bool shown = screen_ && gtk_widget_get_visible(screen_->Widget());
    // The new surface is made before the renderer is touched, so its old surfaces are released
    // only once the replacement exists.
    auto next = std::make_unique<GtkScreenSurface>(layout.screenWidth, layout.screenHeight);
    // Inside WithPlayer, in this order: release the old surfaces, register the new one, size the
    // video window, recreate the surfaces, apply full screen, and pass the renderer's format to
    // the player.
    bool changed = playback_->WithPlayer([&](CPlayer& player) {
        IVideoRenderer* renderer = player.VideoRenderer();
        if (!renderer) return;
        renderer->ReleaseSurfaces();
        SetScreenSurface(next.get());
        videoWindow_.SetRect({0, 0, layout.videoWidth, layout.videoHeight});
        renderer->CreateSurfaces(&videoWindow_);
        renderer->SetFullScreen(fullScreen);
        int w = 0, h = 0, bits = 0;
        renderer->GetInfo(&w, &h, &bits);
        player.SetDisplayArea(w, h, bits);
    });
    // Without a player nothing changed: next is freed when it leaves scope, and the old layout
    // stays.
    if (!changed) return;
    layout_ = layout;
    layoutAreaWidth_ = width;
    layoutAreaHeight_ = height;
    layoutFullScreen_ = fullScreen;
    if (screen_) {
        gtk_container_remove(GTK_CONTAINER(overlay_), screen_->Widget());
        retiredScreens_.push_back(std::move(screen_));
    }
    screen_ = std::move(next);
    GtkWidget* area = screen_->Widget();
    gtk_widget_set_size_request(area, -1, -1);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnScreenButton), this);
    SetAccessibleName(area, "Video");
    gtk_widget_set_no_show_all(area, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), area);
    // The new surface takes over the old one's visibility, so a video that was shown stays shown.
    gtk_widget_set_visible(area, shown);
    Trace("display-change",
          std::to_string(layout.videoWidth) + "x" + std::to_string(layout.videoHeight));
}

void MainWindow::CheckLayout() {
    const int width = gtk_widget_get_allocated_width(overlay_);
    const int height = gtk_widget_get_allocated_height(overlay_);
    // No layout is computed until the overlay has a real size.
    if (width <= 1 || height <= 1) return;
    bool fullScreen = false;
    playback_->WithPlayer([&](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer())
            fullScreen = renderer->IsFullScreen();
    });
    // Only a change of area size or full-screen state rebuilds the display; 480 x 580 twice in a
    // row does nothing.
    if (width == layoutAreaWidth_ && height == layoutAreaHeight_ && fullScreen == layoutFullScreen_)
        return;
    DisplayChange(fullScreen);
}

void MainWindow::OnOverlayAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // Only one timer runs at a time, and allocations during its 120 ms wait are absorbed by the
    // pending one.
    if (!window->playback_ || window->layoutTimer_) return;
    // Sizes settle over a few allocations; the video follows once they have.
    window->layoutTimer_ = g_timeout_add(
        kLayoutSettleMs,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<MainWindow*>(data);
            w->layoutTimer_ = 0;
            w->CheckLayout();
            return G_SOURCE_REMOVE;
        },
        window);
}

void MainWindow::OnAfterPaint(GdkFrameClock*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // The first paint of the video area that shows a drawn frame.
    if (window->firstFrameTraced_ || !window->videoShown_ || !window->screen_) return;
    // Both counts must be positive: the playback has drawn a frame and the surface has presented
    // one.
    if (window->playback_->FramesDrawn() > 0 && window->screen_->PresentedCount() > 0) {
        window->firstFrameTraced_ = true;
        Trace("first-frame");
    }
}

gboolean MainWindow::OnScreenButton(GtkWidget*, GdkEventButton* event, gpointer self) {
    // Only a double click toggles full screen; single clicks pass on.
    if (event->type == GDK_2BUTTON_PRESS) {
        static_cast<MainWindow*>(self)->ToggleFullScreen();
        return TRUE;
    }
    return FALSE;
}

// Progress is ignored when no playback is busy, so late progress from a finished video changes
// nothing.
void MainWindow::OnBuffering(const BufferingProgress& progress) {
    if (!playback_ || !playback_->Busy()) return;
    const std::string stage = BufferingStageText(progress.stage);
    const int percent = progress.percent;
    // Once the picture is up and buffering is over, the name bar goes back to the video's name.
    if (videoShown_ && !progress.buffering) {
        SetNameText(videoName_);
        lastProgress_.clear();
        return;
    }
    const std::string text = BufferingProgressText(stage, percent);
    // The trace gets a line only when the text changes.
    if (text != lastProgress_) {
        lastProgress_ = text;
        Trace("progress", text + (videoShown_ ? " namebar" : " page"));
    }
    if (!videoShown_) {
        // Before the first picture, the progress is written into the buffering page by a script.
        pageView_->RunScript(BufferingProgressScript(stage, percent));
        return;
    }
    // A rebuffer during playback shows in the name bar.
    SetNameText(text);
}

void MainWindow::OnVolume(float percent) {
    volumePercent_ = percent;
    DrawVolumeIndicator();
}

void MainWindow::DrawVolumeIndicator() {
    if (!volumeArea_) return;
    const int picture = VolumePictureIndex(volumePercent_);
    // A negative index draws nothing and keeps the last picture.
    if (picture < 0) return;
    if (picture != volumePicture_) Trace("volume-picture", std::to_string(picture));
    volumePicture_ = picture;
    gtk_widget_queue_draw(volumeArea_);
}

gboolean MainWindow::OnVolumeDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    DrawVolumePicture(cr, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget),
                      static_cast<MainWindow*>(self)->volumePicture_);
    return TRUE;
}

gboolean MainWindow::OnSplashDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
    DrawSplashPicture(cr, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget));
    return TRUE;
}

void MainWindow::OnScreenChanged(GdkScreen* screen, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    const int width = ScreenWidth();
    (void)screen;
    // A screen change that leaves the width as it was is ignored.
    if (width == window->screenWidth_) return;
    window->screenWidth_ = width;
    window->OnScreenSizeChanged();
}

void MainWindow::OnScreenSizeChanged() {
    Trace("rotation", std::to_string(screenWidth_));
    // Only a video playing now is affected; one that is already paused keeps its pause.
    if (!playback_ || pausedForResume_ || uiPaused_ || !HasPlayer()) return;
    // A rotation pauses the video and makes every later resume reopen the audio; that resume then
    // rebuilds the display for the new size.
    SetReopenAudioOnResume();
    // With uiPaused_ still false, TogglePause takes its pause branch.
    pausedForResume_ = true;
    TogglePause();
}

void MainWindow::SetReopenAudioOnResume() {
    reopenAudioOnResume_ = true;
    if (playback_) playback_->SetReopenAudioOnResume(true);
}

void MainWindow::OnIncomingCall() {
    // The tick is recorded before the pause, as in TogglePause, for the resume delay.
    if (reopenAudioOnResume_) pauseTick_ = GetTickCountMs();
    if (!playback_ || !playback_->Pause(true)) return;
    pausedForResume_ = true;
    uiPaused_ = true;
    gtk_button_set_label(GTK_BUTTON(leftKey_), "Play");
}

// ---- Keys -------------------------------------------------------------------------------------

bool MainWindow::OnKey(bool press, uint32_t key) {
    const bool player = HasPlayer();
    if (IsVolumeKey(key) && !player) {
        // Press and release both arrive here, so the toggle scrolls once per key stroke: the press
        // scrolls and sets the toggle to 1, and the release sets it back to 0.
        if (volumeKeyToggle_ == 0) {
            pageView_->ScrollStep(key == KEY_VOLUME_UP);
            Trace("scroll-step", key == KEY_VOLUME_UP ? "up" : "down");
            volumeKeyToggle_ = 1;
        } else {
            volumeKeyToggle_ = 0;
        }
        return true;
    }
    const KeyKind kind = ClassifyKey(key);
    // Releases, and keys that ClassifyKey does not know, fall through to GTK.
    if (kind == KeyKind::Other || !press) return false;
    if (!player) {
        // Without a player, the key goes on to GTK with the focus on the page view.
        gtk_widget_grab_focus(pageView_->Widget());
        return false;
    }
    bool changed = false;
    playback_->WithPlayer([&](CPlayer& p) {
        CWaveOutRenderer* audio = p.AudioRenderer();
        if (!audio) return;
        // The device's volume and the player's stored percentage move by one step together.
        audio->ChangeVolume(kind == KeyKind::Up, VOLUME_STEP_PERCENT);
        p.SetVolumePercent(StepVolume(p.VolumePercent(), kind == KeyKind::Up));
        volumePercent_ = p.VolumePercent();
        changed = true;
    });
    if (!changed) return false;
    Trace("volume", std::to_string(static_cast<int>(volumePercent_)));
    if (VolumePictureIndex(volumePercent_) >= 0) DrawVolumeIndicator();
    return true;
}

bool MainWindow::OnKeyEvent(GdkEventKey* event) {
    const bool press = event->type == GDK_KEY_PRESS;
    // Cursor and volume keys, pressed or released, are handled by OnKey.
    if (const uint32_t code = KeyCode(event->keyval)) return OnKey(press, code);
    if (!press) return false;
    const bool playing = bar_ == BAR_PLAYBACK;
    switch (event->keyval) {
        // F1 and F2 stand for the two soft keys; F2 opens the menu when the right key is the menu
        // button.
        case GDK_KEY_F1:
            OnSoftkeyClicked(GTK_BUTTON(leftKey_), this);
            return true;
        case GDK_KEY_F2:
            if (rightCommand_)
                OnCommand(rightCommand_);
            else
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(menuKey_), TRUE);
            return true;
        case GDK_KEY_space:
            if (!playing) return false;
            OnCommand(CMD_PAUSE_PLAY);
            return true;
        case GDK_KEY_f:
        case GDK_KEY_F:
            if (!playing) return false;
            ToggleFullScreen();
            return true;
        // Escape leaves full screen during playback, does nothing on the terms page, and otherwise
        // goes back.
        case GDK_KEY_Escape:
            if (playing) {
                LeaveFullScreen();
                return true;
            }
            if (bar_ == BAR_TERMS) return false;
            OnCommand(CMD_BACK_MENU);
            return true;
        default:
            return false;
    }
}

gboolean MainWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<MainWindow*>(self)->OnKeyEvent(event) ? TRUE : FALSE;
}
