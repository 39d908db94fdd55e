/*
 * Joins the HTML view to the frame and to the page history. The view reports navigations, titles,
 * link clicks and load failures here. Navigations and titles are passed to PageNavigation, which
 * answers through the NavigationHost methods; these forward to the frame or to the view. A clicked
 * link goes first to the offline Retry target, then to the link command handlers. A link the
 * handlers leave, and every NavigateTo, is first checked against connectivity, so a device without
 * network gets the offline page at once.
 */
#include "shell/menu/PageView.h"

#include "net/DeviceQuery.h"
#include "net/ServerList.h"
#include "platform/Connectivity.h"
#include "platform/webkit/WebKitHtmlView.h"
#include "settings/SettingsStore.h"
#include "shell/Trace.h"
#include "shell/frame/MainFrame.h"
#include "shell/menu/LocalPages.h"
#include "shell/menu/OfflinePage.h"
#include "shell/menu/PageName.h"
#include "shell/playback/VolumeSteps.h"

// The initialiser order follows the member order. links_ comes last because it takes references to
// favourites_, settings_ and *view_, all of which must already be built.
PageView::PageView(SettingsStore& settings, const Tuning& tuning, MainFrame& frame,
                   LinkCommandHandlers::Actions actions)
    : settings_(settings),
      frame_(frame),
      navigation_(*this, [](const char* path) { return PageUrl(path); }),
      view_(std::make_unique<WebKitHtmlView>(this, SettingsStore::ProgramFolder())),
      links_(std::make_unique<LinkCommandHandlers>(favourites_, settings_, tuning, *view_, *this,
                                                   std::move(actions))) {}

PageView::~PageView() = default;

GtkWidget* PageView::Widget() const { return view_->Widget(); }

HtmlView& PageView::View() { return *view_; }

std::string PageView::InstallationId() { return settings_.GetInstallationId(frame_.WindowId()); }

// Home is disabled at once instead of waiting for OnNavigateComplete. VBox appends the device
// query that carries the installation identifier.
bool PageView::RunPageCommand(int command) {
    switch (command) {
        case CMD_HOME:
            NavigateTo(PageUrl(PAGE_HOME));
            EnableMenuItem(CMD_HOME, false);
            return true;
        case CMD_BACK_SOFTKEY:
        case CMD_BACK_MENU:
            navigation_.Back();
            return true;
        case CMD_CHANNELS:
            NavigateTo(PageUrl(PAGE_CHANNELS));
            return true;
        case CMD_MYFAVS:
            links_->ShowPlaylists(PLAYLISTS_VIEW);
            return true;
        case CMD_VBOX:
            NavigateTo(PageUrl(PAGE_VBOX) +
                       BuildDeviceQuery(DeviceQueryVariant::VBox, InstallationId()));
            return true;
        case CMD_HELP:
            NavigateTo(PageUrl(PAGE_HELP));
            return true;
        default:
            return false;
    }
}

// volumeKeyToggle_ alternates between 0 and 1, so the first event of each press and release pair
// scrolls and the second only resets it. Both events are used up.
bool PageView::OnKey(bool press, uint32_t key) {
    if (IsVolumeKey(key)) {
        if (volumeKeyToggle_ == 0) {
            view_->ScrollStep(key == KEY_VOLUME_UP);
            Trace("scroll-step", key == KEY_VOLUME_UP ? "up" : "down");
            volumeKeyToggle_ = 1;
        } else {
            volumeKeyToggle_ = 0;
        }
        return true;
    }
    // A cursor press gives the view focus but still returns false, so the key also reaches the
    // page.
    if (ClassifyKey(key) == KeyKind::Other || !press) return false;
    gtk_widget_grab_focus(view_->Widget());
    return false;
}

void PageView::ShowBlankPage() {
    view_->Clear();
    view_->AddText(BlankPage());
    view_->EndOfSource();
}

void PageView::ShowBufferingPage() {
    view_->Clear();
    view_->AddText(BufferingPage(SettingsStore::ImagesFolder()));
    view_->EndOfSource();
}

// ---- Page view notifications ------------------------------------------------------------------

bool PageView::OnLinkClicked(const std::string& target) {
    Trace("link", target);
    // Retry reloads the current page, which the failed navigation had recorded in the history.
    if (target == kOfflineRetryTarget) {
        Reload();
        return true;
    }
    if (::OnLinkClicked(target, *links_)) return true;
    // True when the offline page was shown in place of the link's target.
    return ShownOfflineBeforeLoad(target);
}

void PageView::OnBeforeNavigate(const std::string& target) {
    Trace("before-navigate", target);
    navigation_.OnBeforeNavigate(target);
}

void PageView::OnNavigateComplete(const std::string& target) {
    navigation_.OnNavigateComplete(target);
}

void PageView::OnDocumentComplete(const std::string& target) {
    SetBusyCursor(false);
    Trace("page-loaded", target);
}

void PageView::OnTitle(const std::string& title) {
    // The page's own renaming below: nothing for the caption or the keys.
    if (!spokenName_.empty() && title == spokenName_) {
        spokenName_.clear();
        return;
    }
    navigation_.OnTitle(title);
    Trace("title", title);
    spokenName_ = SpokenPageName(title);
    if (!spokenName_.empty()) view_->RunScript(RenameDocumentScript(spokenName_));
}

void PageView::OnLoadFailed(const std::string& target, LoadFailure reason) {
    Trace("page-failed", target);
    SetBusyCursor(false);
    view_->Clear();
    // OfflinePage gives empty text when the program carries no offline page, so the view then
    // shows an empty document.
    view_->AddText(OfflinePage(target, reason));
    view_->EndOfSource();
    // Every way on stays open: Back to the page before, Home, myFavs (local), Retry.
    EnablePageCommands();
}

void PageView::Reload() { navigation_.Reload(); }

// ---- What pages change in the window ----------------------------------------------------------

void PageView::SetCaption(const std::string& caption) { frame_.SetCaption(caption); }

void PageView::SetSoftkeys(SoftkeyBar bar) { frame_.SetSoftkeys(bar); }

void PageView::EnableMenuItem(ShellCommand item, bool enabled) {
    frame_.EnableMenuItem(item, enabled);
}

void PageView::NavigateTo(const std::string& address) {
    if (ShownOfflineBeforeLoad(address)) return;
    view_->Navigate(address);
}

bool PageView::ShownOfflineBeforeLoad(const std::string& address) {
    if (!connectivity_ || !(address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0))
        return false;
    if (connectivity_->Connect(address) != kConnectNoNetwork) return false;
    // The navigation is recorded as if the page had loaded, so the failed address becomes the
    // current page in the history and Retry or Reload tries it again.
    OnBeforeNavigate(address);
    OnLoadFailed(address, LoadFailure::NoNetwork);
    return true;
}

void PageView::SetBusyCursor(bool busy) { frame_.SetBusyCursor(busy); }

void PageView::EnsureImage(const char* name) { ::EnsureImage(name); }

// Called after a load failure and by the playlists, which leave the history intact. Back and Home
// are enabled, and VBox follows its stored setting.
void PageView::EnablePageCommands() {
    EnableMenuItem(CMD_BACK_MENU, true);
    EnableMenuItem(CMD_HOME, true);
    EnableMenuItem(CMD_VBOX, navigation_.VBoxEnabled());
}

void PageView::SetCurrentPage(const std::string& page) { navigation_.SetCurrentPage(page); }
