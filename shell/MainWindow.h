// The main window of either process: the page view above the soft-key bar, in the player process
// also the video-name bar with the volume indicator and the video drawn over the page view. It
// routes commands, keys and the page view's notifications, and carries the process's part of the
// hand-over between the player and the menu process.
//
// Threads: UI thread, except where noted.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Player.h"
#include "engine/PowerRequest.h"
#include "platform/HtmlView.h"
#include "platform/memory/MemoryWindow.h"
#include "playlists/PlaylistCommands.h"
#include "playlists/PlaylistStore.h"
#include "settings/SettingsStore.h"
#include "shell/ShellIds.h"
#include "shell/commands/LinkDispatcher.h"
#include "shell/frame/WindowGeometry.h"
#include "shell/menu/PageNavigation.h"
#include "shell/playback/PlaybackRunner.h"
#include "shell/playback/PlayerEventsToUi.h"
#include "shell/playback/VideoLayout.h"
#include "shell/process/MenuLauncher.h"
#include "shell/process/ProcessModel.h"

class GtkScreenSurface;
class GtkVideoWindow;
class WebKitHtmlView;

class MainWindow : public HtmlViewEvents,
                   public NavigationHost,
                   public LinkCommands,
                   public PlaylistWindow,
                   public PlaybackHost,
                   public PlaybackView {
  public:
    explicit MainWindow(ProcessRole role);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Builds and shows the window and starts the role's work. False when the window could not
    // be made.
    bool Create();
    // Ends both processes with the quit-all status. Does not return.
    [[noreturn]] void QuitAll();
    // This process was asked to quit by the other one (or by the system). Does not return.
    [[noreturn]] void QuitOnRequest();
    void OnCommand(int command);
    void OnMessage(uint32_t message, intptr_t argument);
    GtkWindow* Toplevel() const;
    // Player process: the menu process's window is shown now.
    void OnMenuShown();

    // Page view notifications.
    bool OnLinkClicked(const std::string& target) override;
    void OnBeforeNavigate(const std::string& target) override;
    void OnNavigateComplete(const std::string& target) override;
    void OnDocumentComplete(const std::string& target) override;
    void OnTitle(const std::string& title) override;

    // Navigation host.
    void SetCaption(const std::string& caption) override;
    void SetSoftkeys(SoftkeyBar bar) override;
    void EnableMenuItem(ShellCommand item, bool enabled) override;
    void NavigateTo(const std::string& address) override;
    void SetBusyCursor(bool busy) override;
    void EnsureImage(const char* name) override;

    // Link commands.
    void PlayVideo(const std::string& title, const std::string& link) override;
    void KeepFavourite(const std::string& link) override;
    void ShowPlaylists(int mode) override;
    void AddFavouriteTo(const std::string& playlist) override;
    void RenamePlaylist(const std::string& query) override;
    void DeletePlaylist(const std::string& name) override;
    void DeleteVideo(const std::string& key) override;
    void PlayFromPlaylist(const std::string& payload) override;
    void OpenPlaylist(const std::string& name) override;
    std::string CurrentPlaylist() const override { return playlists_->CurrentPlaylist(); }
    void OpenInBrowserAndQuit(const std::string& address) override;
    void CreatePlaylist(const std::string& query) override;

    // Playlist window.
    void ShowBlankPage() override;
    void EnablePageCommands() override;
    void SetCurrentPage(const std::string& page) override;

    // Playback host (play thread).
    void ShowProvider(const std::string& label) override;
    void PlaybackOpened() override;
    void PlaybackEnded() override;

    // Playback view (the engine's events, on the UI thread).
    void OnFirstPicture() override;
    void OnVolume(float percent) override;
    void OnBuffering(const BufferingProgress& progress) override;
    void OnPaused(bool fullScreen) override;

  private:
    void BuildWidgets();
    GtkWidget* BuildSoftkeyBar();
    GtkWidget* BuildNameBar();
    void FinishPlayerStart();
    void StartMenuContent();
    void ShowTermsOfService();
    void AcceptTerms();
    void HandOverVideo(const std::string& title, const std::string& link);
    void ShowBufferingPage();
    void HomeAddressWithQuery(std::string* address);
    std::string InstallationId();
    void StoreGeometry();
    void ApplyStoredGeometry();
    void StopTimers();
    void EmulateFullScreen(bool fullScreen);
    bool IsFullScreen() const;

    // Playback.
    void OnPlayHandOver();
    void OnRelaunchMenu();
    void TogglePause();
    void Resume();
    void StopCommand();
    void ToggleFullScreen();
    void LeaveFullScreen();
    bool HasPlayer();
    void PrepareScreen();
    void DisplayChange(bool fullScreen);
    void CheckLayout();
    void DrawVolumeIndicator();
    void SetReopenAudioOnResume();
    void OnScreenSizeChanged();
    void OnIncomingCall();
    bool OnKey(bool press, uint32_t key);
    bool OnKeyEvent(GdkEventKey* event);
    void OnActivateRequest(uint32_t time);
    void SetNameText(const std::string& text);

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self);
    static void OnOverlayAllocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void OnAfterPaint(GdkFrameClock*, gpointer self);
    static gboolean OnScreenButton(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnVolumeDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnSplashDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void OnSoftkeyClicked(GtkButton* button, gpointer self);
    static void OnMenuItem(GtkMenuItem* item, gpointer self);
    static void OnScreenChanged(GdkScreen*, gpointer self);

    const ProcessRole role_;
    SettingsStore settings_;
    PlaylistStore favourites_;
    PageNavigation navigation_;
    std::unique_ptr<PlaylistCommands> playlists_;
    std::unique_ptr<GtkVideoWindow> frame_;
    std::unique_ptr<WebKitHtmlView> pageView_;
    GtkWidget* stack_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* nameBar_ = nullptr;
    GtkWidget* nameLabel_ = nullptr;
    GtkWidget* volumeArea_ = nullptr;
    GtkWidget* softkeyBar_ = nullptr;
    GtkWidget* leftKey_ = nullptr;
    GtkWidget* rightKey_ = nullptr;
    GtkWidget* menuKey_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::map<int, GtkWidget*> menuItems_;
    SoftkeyBar bar_ = BAR_CHANNELS;
    int leftCommand_ = CMD_CHANNELS;
    int rightCommand_ = 0;  // 0: the right key opens the menu

    // The tuning in force: loaded at start-up, copied into each playback.
    Tuning tuning_;

    // Playback (player process).
    std::unique_ptr<MenuLauncher> launcher_;
    PowerRequest powerRequest_;
    std::unique_ptr<PlayerEventsToUi> playerEvents_;
    std::unique_ptr<PlaybackRunner> playback_;
    std::unique_ptr<GtkScreenSurface> screen_;
    std::vector<std::unique_ptr<GtkScreenSurface>> retiredScreens_;
    MemoryWindow videoWindow_;
    VideoLayout layout_;
    int layoutAreaWidth_ = 0, layoutAreaHeight_ = 0;
    bool layoutFullScreen_ = false;
    guint layoutTimer_ = 0;
    guint splashTimer_ = 0;
    guint resumeTimer_ = 0;
    guint revealTimer_ = 0;
    bool firstFrameTraced_ = false;
    bool paintWatched_ = false;
    bool videoShown_ = false;
    std::string videoName_;
    std::string lastProgress_;
    std::string currentStreamLink_;
    bool uiPaused_ = false;
    bool pausedForResume_ = false;
    bool reopenAudioOnResume_ = false;  // the audio device is reopened after a pause
    float volumePercent_ = VOLUME_PERCENT_IDLE;
    uint32_t pauseTick_ = 0;
    int screenWidth_ = 0;
    int volumeKeyToggle_ = 0;
    int volumePicture_ = 2;
    bool menuShownSignalSent_ = false;
    bool emulatedFullScreen_ = false;
    WindowGeometry beforeFullScreen_;

    std::string homeLoadTraced_;
};
