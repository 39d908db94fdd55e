/*
 * Runs the menu process: it builds the page view inside the frame, then shows either the terms of
 * service until they are accepted or the page the previous process left. A chosen video goes to
 * the player process by writing it into the settings and exiting. The settings carry the state
 * shared with the player: this process's id and window id, the video's name and address, the
 * previous page and Back history, and the window's place. It leaves by one of three paths
 * (HandOverVideo, QuitAll, which also asks the player to quit, and QuitOnRequest), each ending in
 * EndProcess.
 */
#include "shell/menu/MenuProcess.h"

#include <gdk/gdkkeysyms.h>
#include <unistd.h>

#include <cstdlib>

#include "net/DeviceQuery.h"
#include "net/ServerList.h"
#include "net/TuningFileLoader.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/gtk/GtkUiThread.h"
#include "platform/gtk/X11Windows.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/menu/LocalPages.h"
#include "shell/menu/OpenLocationDialog.h"
#include "shell/menu/PageHistory.h"
#include "shell/process/DirectLocation.h"
#include "shell/process/HandheldServices.h"

MenuProcess::MenuProcess(HandheldServices& services)
    : frame_(settings_, *this), services_(services) {}

MenuProcess::~MenuProcess() {
    // A pending reveal timer is removed so its callback never runs on a destroyed object.
    if (revealTimer_) g_source_remove(revealTimer_);
}

// ---- Creation ---------------------------------------------------------------------------------

bool MenuProcess::Create() {
    // The page view comes first because the frame is built around its widget; its Actions route a
    // video to HandOverVideo and a quit to QuitAll.
    pages_ =
        std::make_unique<PageView>(settings_, tuning_, frame_,
                                   LinkCommandHandlers::Actions{
                                       [this](const std::string& title, const std::string& link) {
                                           HandOverVideo(title, link);
                                       },
                                       [this] { QuitAll(); },
                                   });
    pages_->UseConnectivity(services_.connectivity.get());
    if (!frame_.Create(kMenuWindowClass, false, pages_->Widget())) return false;
    // The process id and window id are stored only once the frame has a window, so the stored
    // window id is a real one.
    settings_.SetParserId(static_cast<uint32_t>(getpid()));
    settings_.SetParserKeyId(frame_.WindowId());
    // Requests from another process arrive on the top-level window; only OpenLocation is acted on,
    // and the timestamp is ignored.
    WatchWindowRequests(GTK_WIDGET(frame_.Toplevel()), [this](WindowRequest request, uint32_t) {
        if (request == WindowRequest::OpenLocation) OnOpenLocationRequest();
    });
    frame_.SetCaption(pages_->Navigation().Caption());
    pages_->ShowBlankPage();
    ShowWhenTheSplashEnds();
    // (A stack shows only a child that is itself shown.)
    frame_.ShowPage(MainFrame::Page::Main);
    // The first page is requested before LoadTuningConfig reads the tuning file.
    StartMenuContent();
    LoadTuningConfig(tuning_, pages_->InstallationId());
    SetServerListTuning(tuning_);
    return true;
}

void MenuProcess::ShowWhenTheSplashEnds() {
    // A menu started during the player's splash prepares its page unseen until the splash ends.
    const char* revealAt = std::getenv(kRevealAtVariable);
    // kRevealAtVariable holds a monotonic time in ms. Revealing at 5000 when now is 4200 gives an
    // 800 ms timer; no variable, a past time or a wait over kSplashMs shows the window at once.
    const double wait = revealAt ? std::atof(revealAt) - MonotonicMs() : 0;
    frame_.ShowContent();
    if (wait > 0 && wait <= kSplashMs) {
        revealTimer_ = g_timeout_add(
            static_cast<guint>(wait),
            [](gpointer self) -> gboolean {
                auto* menu = static_cast<MenuProcess*>(self);
                // Cleared first so the destructor does not try to remove a source that has already
                // ended.
                menu->revealTimer_ = 0;
                menu->frame_.Show();
                return G_SOURCE_REMOVE;
            },
            this);
    } else {
        frame_.Show();
    }
}

void MenuProcess::StartMenuContent() {
    // Until the terms are accepted, no other page loads and no menu item is enabled here.
    if (!settings_.IsEulaAccepted()) {
        ShowTermsOfService();
        return;
    }
    const std::string previous = GetPrevUrl(settings_);
    const std::string earlierPages = settings_.TakePageHistory();
    if (!previous.empty()) {
        // Back goes on where the process before this one left off.
        pages_->Navigation().SetEarlierPages(ParsePageHistory(earlierPages, BaseUrl()));
        // The previous value is either an address (it has a '/') or a playlist's name.
        if (previous.find('/') != std::string::npos) {
            pages_->NavigateTo(previous);
        } else {
            // A playlist's name: playback started from its page.
            pages_->Links().OpenPlaylist(previous);
        }
    } else {
        // A fresh start has no earlier page, so Back and Home are disabled.
        pages_->NavigateTo(HomeAddressWithQuery());
        frame_.EnableMenuItem(CMD_BACK_MENU, false);
        frame_.EnableMenuItem(CMD_HOME, false);
    }
    pages_->Navigation().SetVBoxEnabled(true);
    frame_.EnableMenuItem(CMD_VBOX, true);
}

void MenuProcess::ShowTermsOfService() {
    frame_.SetSoftkeys(BAR_TERMS);
    const std::string terms = TermsOfServicePage();
    // Missing terms end both processes: QuitAll does not return, so the view is never filled with
    // an empty page.
    if (terms.empty()) {
        ShowMessageBox(kEulaMissingText, "qelo");
        QuitAll();
    }
    HtmlView& view = pages_->View();
    view.Clear();
    view.AddText(terms);
    view.EndOfSource();
    // Enter accepts: the answer most users give is the one a single key gives.
    frame_.MakeLeftKeyDefault(true);
    Trace("terms-shown");
}

// Records the acceptance, then restores the Channels keys and the focus and repeats
// StartMenuContent's fresh start from the home page.
void MenuProcess::AcceptTerms() {
    settings_.SetEulaAccepted();
    frame_.MakeLeftKeyDefault(false);
    frame_.SetSoftkeys(BAR_CHANNELS);
    pages_->NavigateTo(HomeAddressWithQuery());
    pages_->Navigation().SetVBoxEnabled(true);
    frame_.EnableMenuItem(CMD_VBOX, true);
    frame_.EnableMenuItem(CMD_BACK_MENU, false);
    frame_.EnableMenuItem(CMD_HOME, false);
}

std::string MenuProcess::HomeAddressWithQuery() {
    return PageUrl(PAGE_HOME) +
           BuildDeviceQuery(DeviceQueryVariant::Home, pages_->InstallationId());
}

void MenuProcess::OpenLocation() {
    AskForLocation(frame_.Toplevel(), [this](const std::string& location) {
        HandOverVideo(LocationTitle(location), location);
    });
}

void MenuProcess::OnOpenLocationRequest() {
    // The value is cleared right after reading so one request is handled once; only a direct
    // location is handed over.
    const std::string location = settings_.ReadValue(kOpenLocationValue);
    settings_.WriteValue(kOpenLocationValue, "");
    Trace("location-request", location);
    if (IsDirectLocation(location)) HandOverVideo(LocationTitle(location), location);
}

void MenuProcess::OnLocationDropped(const std::string& location) {
    Trace("dropped", location);
    // Unlike a request from another process, a drop is handed over without an IsDirectLocation
    // check here.
    HandOverVideo(LocationTitle(location), location);
}

// ---- Leaving ----------------------------------------------------------------------------------

void MenuProcess::HandOverVideo(const std::string& title, const std::string& link) {
    Trace("hand-over", link);
    // Everything the player needs is written first: the video, this page and the Back history to
    // return to, a cleared parser id and the window's place.
    settings_.SetPlayName(title);
    settings_.SetPlayUrl(link);
    SetPrevUrl(settings_, pages_->Navigation().CurrentPage());
    settings_.SetPageHistory(FormatPageHistory(pages_->Navigation().EarlierPages(), BaseUrl()));
    settings_.SetParserId(0);
    frame_.StoreGeometry();
    // The player's buffering page shows before this window goes: the screen is never empty.
    const int32_t player = settings_.GetPlayerKeyId();
    // Waits up to kHandOverShowWaitMs only when the player's window id is known and the request
    // was sent; otherwise the process exits at once.
    if (player > 0 && SendWindowRequest(static_cast<uint32_t>(player), WindowRequest::HandOver))
        WaitUntilWindowShown(static_cast<uint32_t>(player), kHandOverShowWaitMs);
    BeginUiShutdown();
    EndProcess(HAND_OVER_EXIT_STATUS);
}

void MenuProcess::QuitAll() {
    Trace("quit-all");
    BeginUiShutdown();
    frame_.StoreGeometry();
    settings_.SetParserId(0);
    settings_.SetParserKeyId(0);
    // The only difference from QuitOnRequest: the player is asked to quit as well.
    AskProcessToQuit(settings_.GetPlayerId());
    EndProcess(QUIT_ALL_EXIT_STATUS);
}

void MenuProcess::QuitOnRequest() {
    // The player asked (or will learn it from the status): only this process ends.
    Trace("quit-requested");
    BeginUiShutdown();
    frame_.StoreGeometry();
    settings_.SetParserId(0);
    settings_.SetParserKeyId(0);
    EndProcess(QUIT_ALL_EXIT_STATUS);
}

// ---- What the user does -----------------------------------------------------------------------

void MenuProcess::OnCommand(int command) {
    Trace("command", std::to_string(command));
    // Page commands come first; only those the page does not run reach the switch.
    if (pages_->RunPageCommand(command)) return;
    switch (command) {
        case CMD_ACCEPT:
            AcceptTerms();
            break;
        case CMD_OPEN_LOCATION:
            OpenLocation();
            break;
        // QuitAll does not return, so these two cases need no break.
        case CMD_DECLINE:
        case CMD_EXIT:
            QuitAll();
        default:
            break;
    }
}

bool MenuProcess::OnKey(bool press, uint32_t key) { return pages_->OnKey(press, key); }

bool MenuProcess::OnKeyPress(guint keyval) {
    // F5 reloads the page except on the terms, where only Accept or Decline act.
    if (keyval == GDK_KEY_F5 && frame_.Softkeys() != BAR_TERMS) {
        pages_->Reload();
        return true;
    }
    // Escape goes back, except from the terms of service, which only Accept or Decline leave.
    if (keyval != GDK_KEY_Escape || frame_.Softkeys() == BAR_TERMS) return false;
    OnCommand(CMD_BACK_MENU);
    return true;
}

void MenuProcess::OnClose() { QuitAll(); }

void MenuProcess::OnMapped() {
    // Only the first mapping of the window sends MenuShown; later showings do nothing here.
    if (menuShownSignalSent_) return;
    menuShownSignalSent_ = true;
    Trace("window-shown");
    // The player waits out of sight while the menu is shown.
    const int32_t player = settings_.GetPlayerKeyId();
    // Sent only when a player window id is stored (greater than 0).
    if (player > 0) SendWindowRequest(static_cast<uint32_t>(player), WindowRequest::MenuShown);
}
