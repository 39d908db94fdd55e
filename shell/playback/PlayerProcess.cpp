/*
 * Runs the player process's window. Create builds the page view, the frame and the playback screen
 * in that order, stores the process's ids in the settings and dispatches the window requests it
 * receives. Start goes either through the splash, whose timer calls FinishStart while the menu
 * prepares, or straight to a given location. User commands, keys and drops end on the playback
 * screen or the page view, and every way out runs through QuitAll, which does not return.
 */
#include "shell/playback/PlayerProcess.h"

#include <gdk/gdkkeysyms.h>
#include <unistd.h>

#include <utility>

#include "net/ServerList.h"
#include "platform/gtk/GtkUiThread.h"
#include "platform/gtk/X11Windows.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/menu/OpenLocationDialog.h"
#include "shell/process/DirectLocation.h"
#include "shell/process/HandheldServices.h"

PlayerProcess::PlayerProcess(HandheldServices& services, std::string location)
    : services_(services), location_(std::move(location)), frame_(settings_, *this) {}

PlayerProcess::~PlayerProcess() {
    // A splash still pending is removed so its callback never runs on a destroyed object.
    if (splashTimer_) g_source_remove(splashTimer_);
}

// ---- Start ------------------------------------------------------------------------------------

bool PlayerProcess::Create() {
    // The page view comes first: the frame is created around its widget, and the screen needs a
    // created frame.
    pages_ =
        std::make_unique<PageView>(settings_, tuning_, frame_,
                                   LinkCommandHandlers::Actions{
                                       [this](const std::string& title, const std::string& link) {
                                           screen_->PlayVideo(title, link);
                                       },
                                       [this] { QuitAll(); },
                                   });
    pages_->UseConnectivity(services_.connectivity.get());
    if (!frame_.Create(kPlayerWindowClass, true, pages_->Widget())) return false;
    screen_ = std::make_unique<PlaybackScreen>(settings_, tuning_, frame_, *pages_, services_,
                                               [this] { QuitAll(); });
    // The process id and window id are stored in the settings; QuitAll sets both back to 0.
    settings_.SetPlayerId(static_cast<uint32_t>(getpid()));
    settings_.SetPlayerKeyId(frame_.WindowId());
    WatchWindowRequests(GTK_WIDGET(frame_.Toplevel()),
                        [this](WindowRequest request, uint32_t time) {
                            switch (request) {
                                case WindowRequest::Activate:
                                    OnActivateRequest(time);
                                    break;
                                case WindowRequest::MenuShown:
                                    OnMenuShown();
                                    break;
                                case WindowRequest::HandOver:
                                    screen_->ShowHandOver();
                                    break;
                                case WindowRequest::OpenLocation:
                                    OnOpenLocationRequest();
                                    break;
                            }
                        });
    if (!location_.empty()) {
        StartWithLocation();
        return true;
    }
    frame_.ShowPage(MainFrame::Page::Splash);
    frame_.ShowAll();
    // The menu gets ready behind the splash and shows itself as the splash ends.
    frame_.StoreGeometry();
    // The reveal time is the splash's end on the same monotonic clock: at 10000 ms with a 2000 ms
    // splash, the menu may show at 12000.
    screen_->StartMenu(MonotonicMs() + kSplashMs);
    splashTimer_ = g_timeout_add(
        kSplashMs,
        [](gpointer self) -> gboolean {
            auto* player = static_cast<PlayerProcess*>(self);
            // Cleared first so the destructor does not remove a source that has already ended.
            player->splashTimer_ = 0;
            player->FinishStart();
            return G_SOURCE_REMOVE;
        },
        this);
    Trace("splash-shown");
    return true;
}

void PlayerProcess::StartWithLocation() {
    Trace("start-location", location_);
    // The menu that comes afterwards starts on the home page, not where an earlier run left off.
    GetPrevUrl(settings_);
    settings_.TakePageHistory();
    frame_.ShowPage(MainFrame::Page::Main);
    frame_.ShowAll();
    // FinishStart runs before PlayLocation so the engine, with its memory check, is started before
    // the location opens.
    FinishStart();
    screen_->PlayLocation(location_);
}

void PlayerProcess::FinishStart() {
    frame_.ShowPage(MainFrame::Page::Main);
    frame_.SetCaption(pages_->Navigation().Caption());
    pages_->ShowBlankPage();
    // Comes last; without the playback memory both processes end here.
    screen_->StartEngine(pages_->InstallationId());
}

// ---- The other process and the desktop --------------------------------------------------------

void PlayerProcess::OnMessage(uint32_t message, intptr_t) {
    // screen_ is null until Create makes it, so a message arriving before then is dropped.
    if (screen_) screen_->OnMessage(message);
}

void PlayerProcess::OnMenuShown() {
    // The menu covers the user's view now: the player waits out of sight.
    if (screen_->Busy()) return;
    Trace("player-hidden");
    frame_.Hide();
}

void PlayerProcess::OnActivateRequest(uint32_t time) {
    Trace("activate-request");
    const int32_t menuWindow = settings_.GetParserKeyId();
    // The menu is brought forward only when its process runs, its window id is known and
    // activation succeeds; otherwise the player shows itself and is presented with the request's
    // time stamp.
    if (screen_->MenuPid() > 0 && menuWindow > 0 &&
        ActivateForeignWindow(static_cast<uint32_t>(menuWindow), time))
        return;
    frame_.Show();
    frame_.Present(time);
}

void PlayerProcess::OnOpenLocationRequest() {
    // The menu, while it shows, hands the location over as a picked video; else it plays here.
    const int32_t menuWindow = settings_.GetParserKeyId();
    // Passed on only while no video is busy; when busy, or when sending fails, the location is
    // read and played here.
    if (!screen_->Busy() && screen_->MenuPid() > 0 && menuWindow > 0 &&
        SendWindowRequest(static_cast<uint32_t>(menuWindow), WindowRequest::OpenLocation)) {
        Trace("location-to-menu");
        return;
    }
    const std::string location = settings_.ReadValue(kOpenLocationValue);
    // Cleared at once so a later request does not pick up the same location again.
    settings_.WriteValue(kOpenLocationValue, "");
    Trace("location-request", location);
    // Anything that is not a direct location is dropped without a message.
    if (IsDirectLocation(location)) screen_->PlayLocation(location);
}

void PlayerProcess::QuitAll() {
    Trace("quit-all");
    BeginUiShutdown();
    settings_.SetPlayerId(0);
    settings_.SetPlayerKeyId(0);
    // The check is needed because the page actions and frame events that lead here exist before
    // screen_ is made.
    if (screen_) screen_->ShutDown();
    EndProcess(QUIT_ALL_EXIT_STATUS);
}

void PlayerProcess::QuitOnRequest() { QuitAll(); }

// ---- What the user does -----------------------------------------------------------------------

void PlayerProcess::OnCommand(int command) {
    Trace("command", std::to_string(command));
    // The page view gets each command first; only those it does not take reach the switch below.
    if (pages_->RunPageCommand(command)) return;
    switch (command) {
        case CMD_DECLINE:
        case CMD_EXIT:
            QuitAll();
        case CMD_PAUSE_PLAY:
            screen_->TogglePause();
            break;
        case CMD_STOP:
            screen_->StopCommand();
            break;
        case CMD_OPEN_LOCATION:
            AskForLocation(frame_.Toplevel(), [this](const std::string& location) {
                screen_->PlayLocation(location);
            });
            break;
        default:
            break;
    }
}

bool PlayerProcess::OnKey(bool press, uint32_t key) { return screen_->OnKey(press, key); }

bool PlayerProcess::OnKeyPress(guint keyval) {
    // Playback keys apply only while the playback soft-key bar is up; a seek key returns whether a
    // seek was made, so false leaves the key unhandled.
    if (frame_.Softkeys() == BAR_PLAYBACK) {
        switch (keyval) {
            case GDK_KEY_space:
                OnCommand(CMD_PAUSE_PLAY);
                return true;
            case GDK_KEY_f:
            case GDK_KEY_F:
                screen_->ToggleFullScreen();
                return true;
            case GDK_KEY_Escape:
                screen_->LeaveFullScreen();
                return true;
            case GDK_KEY_Left:
            case GDK_KEY_KP_Left:
                return screen_->OnSeekKey(SeekKey::Back);
            case GDK_KEY_Right:
            case GDK_KEY_KP_Right:
                return screen_->OnSeekKey(SeekKey::Forward);
            case GDK_KEY_Page_Up:
            case GDK_KEY_KP_Page_Up:
                return screen_->OnSeekKey(SeekKey::PageBack);
            case GDK_KEY_Page_Down:
            case GDK_KEY_KP_Page_Down:
                return screen_->OnSeekKey(SeekKey::PageForward);
            case GDK_KEY_Home:
            case GDK_KEY_KP_Home:
                return screen_->OnSeekKey(SeekKey::Start);
            default:
                return false;
        }
    }
    // Without a video the player's page behaves as the menu's.
    if (keyval != GDK_KEY_Escape) return false;
    // Going through OnCommand lets the page view take CMD_BACK_MENU first.
    OnCommand(CMD_BACK_MENU);
    return true;
}

void PlayerProcess::OnClose() { QuitAll(); }

void PlayerProcess::OnLocationDropped(const std::string& location) {
    Trace("dropped", location);
    screen_->PlayLocation(location);
}
