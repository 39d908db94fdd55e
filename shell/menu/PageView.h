// The page view of either process and what its pages change in the window: the HTML view in the
// frame's page area, its navigation notifications and history (PageNavigation), the page commands
// of the soft keys and the menu (Home, Back, Channels, myFavs, VBox, Help), the keys that scroll or
// focus a page, the program's own blank and buffering pages, and the pages' link commands
// (LinkCommandHandlers). The menu process browses in it; the player process shows its blank and
// buffering pages there and, while no menu process covers it, browses in it the same way.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/HtmlView.h"
#include "playlists/PlaylistCommands.h"
#include "playlists/PlaylistStore.h"
#include "shell/menu/LinkCommandHandlers.h"
#include "shell/menu/PageNavigation.h"

class Connectivity;
class MainFrame;
class SettingsStore;
class WebKitHtmlView;

class PageView : public HtmlViewEvents, public NavigationHost, public PlaylistWindow {
  public:
    // The settings and the frame are the process's and outlive the view; the frame need not be
    // created yet.
    // `tuning` (the process's tuning in force) outlives the view.
    PageView(SettingsStore& settings, const Tuning& tuning, MainFrame& frame,
             LinkCommandHandlers::Actions actions);
    ~PageView() override;
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    GtkWidget* Widget() const;
    // The process's connection manager, asked before each service page loads (null: nothing is
    // asked). A device without any network shows the offline page at once instead of waiting for
    // the load's time-out. It outlives the view.
    void UseConnectivity(Connectivity* connectivity) { connectivity_ = connectivity; }
    HtmlView& View();
    PageNavigation& Navigation() { return navigation_; }
    LinkCommandHandlers& Links() { return *links_; }

    // Runs a page command (Home, Back, Channels, myFavs, VBox, Help); false for any other command.
    bool RunPageCommand(int command);
    // A cursor or volume key while no video plays: a volume key scrolls the page one step (only
    // the first of its press and release), a cursor press gives the page the keyboard. True when
    // the key was used up.
    bool OnKey(bool press, uint32_t key);
    void ShowBufferingPage();
    // The identifier the service knows this installation by.
    std::string InstallationId();

    // Page view notifications.
    bool OnLinkClicked(const std::string& target) override;
    void OnBeforeNavigate(const std::string& target) override;
    void OnNavigateComplete(const std::string& target) override;
    void OnDocumentComplete(const std::string& target) override;
    void OnTitle(const std::string& title) override;
    void OnLoadFailed(const std::string& target, LoadFailure reason) override;
    // Loads the current service page again (F5, and Retry on the offline page).
    void Reload();

    // Navigation host (and the playlists' window, which shares SetCaption and NavigateTo).
    void SetCaption(const std::string& caption) override;
    void SetSoftkeys(SoftkeyBar bar) override;
    void EnableMenuItem(ShellCommand item, bool enabled) override;
    void NavigateTo(const std::string& address) override;
    void SetBusyCursor(bool busy) override;
    void EnsureImage(const char* name) override;

    // Playlist window.
    void ShowBlankPage() override;
    void EnablePageCommands() override;
    void SetCurrentPage(const std::string& page) override;

  private:
    // Before a load of `address`: true when the device has no network at all, and the offline
    // page stands in the page's place (in its place in the history, so Retry tries it again).
    bool ShownOfflineBeforeLoad(const std::string& address);

    SettingsStore& settings_;
    MainFrame& frame_;
    PlaylistStore favourites_;
    PageNavigation navigation_;
    std::unique_ptr<WebKitHtmlView> view_;
    std::unique_ptr<LinkCommandHandlers> links_;
    int volumeKeyToggle_ = 0;
    std::string spokenName_;  // the name the shown document is being renamed to
    Connectivity* connectivity_ = nullptr;
};
