// The top-level window of either process and what it always shows: the page area (the page view,
// in the player with the video over it), the soft-key bar with the popup menu, the name bar (player
// process) and the splash page. It keeps the window's place in the settings, so that each process
// opens where the other left off, and switches full screen, hiding the bars. What the user does
// with it goes to its FrameEvents.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/ShellIds.h"
#include "shell/frame/NameBar.h"
#include "shell/frame/WindowGeometry.h"

class GtkVideoWindow;
class SettingsStore;

// What the user does with the frame.
class FrameEvents {
  public:
    virtual ~FrameEvents() = default;
    // A soft key, a menu item, or F1/F2 for the left and right soft key: a ShellCommand.
    virtual void OnCommand(int command) = 0;
    // A cursor or volume key (a KEY_* code), pressed or released. True when it was used.
    virtual bool OnKey(bool press, uint32_t key) = 0;
    // Any other key pressed, as a GDK key value. True when it was used.
    virtual bool OnKeyPress(guint keyval) = 0;
    // The user closed the window: both processes end. Does not return.
    [[noreturn]] virtual void OnClose() = 0;
    // The window has been shown on the screen.
    virtual void OnMapped() = 0;
    // A file or an address was dropped on the window: a direct location (see DirectLocation.h).
    virtual void OnLocationDropped(const std::string& location) = 0;
};

class MainFrame {
  public:
    enum class Page { Splash, Main };

    MainFrame(SettingsStore& settings, FrameEvents& events);
    ~MainFrame();
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // Makes the window around `page` at the stored place, of the class `windowClass` (only the
    // player's answers to the program's class, so a second start finds it), with the name bar when
    // asked; realised, not shown, showing the Channels soft keys. False when no window could be
    // made.
    bool Create(const char* windowClass, bool withNameBar, GtkWidget* page);

    GtkWindow* Toplevel() const;
    GtkVideoWindow& Window() { return *window_; }
    // The area the page view fills; the video is laid over it.
    GtkWidget* PageArea() const { return overlay_; }
    uint32_t WindowId() const;

    void ShowPage(Page page);
    // Shows the window with everything in it.
    void ShowAll();
    // Makes the pages ready to show with the window (which stays as it is).
    void ShowContent();
    void Show();
    void Hide();
    // Brings the window to the front (`time`: the user's action that asked for it, 0: now).
    void Present(uint32_t time = 0);

    void SetCaption(const std::string& caption);
    void SetSoftkeys(SoftkeyBar bar);
    SoftkeyBar Softkeys() const { return bar_; }
    // The left soft key's text, for the Pause/Play switch.
    void SetLeftKeyLabel(const char* label);
    // The left soft key becomes the window's default (Enter presses it) and takes the keyboard
    // focus; off: no default, the focus goes to the page area.
    void MakeLeftKeyDefault(bool on);
    void EnableMenuItem(ShellCommand item, bool enabled);
    void SetBusyCursor(bool busy);

    // The name bar's status line (nothing without a name bar).
    void SetStatus(const NameBarStatus& status);
    // Null without a name bar.
    NameBar* Names() { return nameBar_.get(); }

    bool IsFullScreen() const;
    // Keeps the window's place in the settings (not while it is hidden or full screen).
    void StoreGeometry();
    // Moves the window to the place kept in the settings, if any, and again as it is next shown
    // (a window manager places a window it maps anew as it likes).
    void ApplyStoredGeometry();

  private:
    void BuildWidgets(bool withNameBar, GtkWidget* page);
    GtkWidget* BuildSoftkeyBar();
    void EmulateFullScreen(bool fullScreen);
    bool OnKeyEvent(GdkEventKey* event);
    bool InPageArea(GtkWidget* widget) const;
    void PressSoftkey(bool left);

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self);
    // Files and addresses dropped on the window (text/uri-list or plain text).
    void AcceptDrops(GtkWidget* widget);
    static void OnDragDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data,
                                   guint, guint, gpointer self);
    static void OnPageDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                       GtkSelectionData* data, guint, guint time, gpointer self);
    // A phone turned: its window fills the turned screen (once the monitor reports its new area).
    static void OnScreenSizeChanged(GdkScreen*, gpointer self);
    void FitToPhoneScreen();
    static void OnSoftkeyClicked(GtkButton* button, gpointer self);
    static void OnMenuItem(GtkMenuItem* item, gpointer self);

    SettingsStore& settings_;
    FrameEvents& events_;
    std::unique_ptr<GtkVideoWindow> window_;
    std::unique_ptr<NameBar> nameBar_;
    GtkWidget* stack_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* softkeyBar_ = nullptr;
    GtkWidget* leftKey_ = nullptr;
    GtkWidget* rightKey_ = nullptr;
    GtkWidget* menuKey_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::map<int, GtkWidget*> menuItems_;
    SoftkeyBar bar_ = BAR_CHANNELS;
    int leftCommand_ = CMD_CHANNELS;
    int rightCommand_ = 0;  // 0: the right key opens the menu
    bool emulatedFullScreen_ = false;
    uint32_t tabLeavingPage_ = 0;  // time of the Tab press that the page view may hand back
    WindowGeometry beforeFullScreen_;
    std::optional<WindowGeometry> placeOnMap_;  // the stored place, for the next showing
    gulong screenSizeHandler_ = 0;
    guint refitTimer_ = 0;
};
