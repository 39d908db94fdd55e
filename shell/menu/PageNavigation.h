// Page history, current page and the title conventions of the page view: what the shell does when
// the view reports a navigation or a title, and the Back command.
//
// Threads: UI thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/ShellIds.h"

// What navigation changes in the window.
class NavigationHost {
  public:
    virtual ~NavigationHost() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetSoftkeys(SoftkeyBar bar) = 0;
    virtual void EnableMenuItem(ShellCommand item, bool enabled) = 0;
    virtual void NavigateTo(const std::string& address) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Makes sure the named picture is in the images folder.
    virtual void EnsureImage(const char* name) = 0;
};

// Texts of notifications of this many characters or more are taken as empty.
constexpr size_t kMaxNotificationCharacters = 2048;
// The caption is cut to this many characters.
constexpr size_t kMaxCaptionCharacters = 63;

class PageNavigation {
  public:
    // `pageUrl` turns a service page path into its address.
    PageNavigation(NavigationHost& host, std::function<std::string(const char* path)> pageUrl);

    void OnBeforeNavigate(const std::string& target);
    void OnNavigateComplete(const std::string& target);
    void OnTitle(const std::string& title);
    void Back();
    // Loads the current page again, in the place it has in the history (no second entry). Does
    // nothing while the program's own pages (playlists) show.
    void Reload();

    const std::string& CurrentPage() const { return currentPage_; }
    void SetCurrentPage(const std::string& page) { currentPage_ = page; }
    const std::vector<std::string>& History() const { return history_; }
    // The pages Back leads through from the current page, oldest first, without the current page.
    std::vector<std::string> EarlierPages() const;
    // The pages Back leads through before the first page of this process: the earlier pages of
    // the process before it. The navigation to the page it left adds that page on top.
    void SetEarlierPages(std::vector<std::string> pages) { history_ = std::move(pages); }
    const std::string& Caption() const { return caption_; }
    bool VBoxEnabled() const { return vboxEnabled_; }
    void SetVBoxEnabled(bool enabled) { vboxEnabled_ = enabled; }

  private:
    NavigationHost& host_;
    std::function<std::string(const char*)> pageUrl_;
    std::vector<std::string> history_;
    std::string currentPage_;
    std::string caption_ = kDefaultCaption;
    bool vboxEnabled_ = true;
};
