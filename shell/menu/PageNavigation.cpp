/*
 * Keeps the page history and the current page up to date from the view's notifications, and sets
 * the host's cursor, caption, soft keys and menu items. OnBeforeNavigate pushes every address
 * except the background picture. Back and Reload pop the entry they go to, because that
 * navigation's OnBeforeNavigate pushes it again. Addresses and titles at or over the notification
 * limit are taken as empty strings.
 */
#include "shell/menu/PageNavigation.h"

#include "net/ServerList.h"
#include "shell/Utf8Text.h"

namespace {

// The notification text as the shell takes it: empty when over-long.
std::string Converted(const std::string& text) {
    // For example, a text of 2048 characters becomes empty, while one of 2047 is kept as it is.
    return CharacterCount(text) >= kMaxNotificationCharacters ? std::string() : text;
}

}  // namespace

PageNavigation::PageNavigation(NavigationHost& host,
                               std::function<std::string(const char*)> pageUrl)
    : host_(host), pageUrl_(std::move(pageUrl)) {}

// Every navigation sets the busy cursor and refreshes the VBox item, including the background
// picture's. Only other addresses enter the history and become the current page.
void PageNavigation::OnBeforeNavigate(const std::string& target) {
    host_.SetBusyCursor(true);
    host_.EnableMenuItem(CMD_VBOX, vboxEnabled_);
    const std::string address = Converted(target);
    // The page's background picture is not a page.
    if (address == pageUrl_(PAGE_BACKGROUND)) return;
    history_.push_back(address);
    currentPage_ = address;
}

void PageNavigation::OnNavigateComplete(const std::string& target) {
    host_.SetBusyCursor(false);
    const std::string address = Converted(target);
    const std::string home = pageUrl_(PAGE_HOME);
    // Any address that contains the home address counts as home, so Back and Home are disabled. A
    // longer one, such as home with a query, also makes sure buff.gif is present.
    if (address.find(home) != std::string::npos) {
        if (address.size() > home.size()) host_.EnsureImage("buff.gif");
        host_.EnableMenuItem(CMD_BACK_MENU, false);
        host_.EnableMenuItem(CMD_HOME, false);
    } else {
        host_.EnableMenuItem(CMD_BACK_MENU, true);
        host_.EnableMenuItem(CMD_HOME, true);
    }
    host_.EnableMenuItem(CMD_VBOX, vboxEnabled_);
}

void PageNavigation::OnTitle(const std::string& title) {
    const std::string text = Converted(title);
    // A title without a colon keeps the previous caption. For example, "Help:Back" sets the
    // caption "Help" and the Back soft keys.
    const size_t colon = text.find(':');
    if (colon != std::string::npos)
        caption_ = FirstCharacters(text.substr(0, colon), kMaxCaptionCharacters);
    if (text.find("QeloBuffering") == std::string::npos) host_.SetCaption(caption_);
    if (text.find("Back") != std::string::npos)
        host_.SetSoftkeys(BAR_BACK);
    else if (text.find("Channels") != std::string::npos)
        host_.SetSoftkeys(BAR_CHANNELS);
}

// Example: with history [A,B,C] and C shown, C is popped, B is taken and popped, leaving [A].
// Navigating to B pushes it again, giving [A,B]. If nothing is left after the first pop, Back goes
// home.
void PageNavigation::Back() {
    std::string address;
    if (!history_.empty()) history_.pop_back();
    if (history_.empty()) {
        address = pageUrl_(PAGE_HOME);
    } else {
        address = history_.back();
        // The navigation puts it back.
        history_.pop_back();
    }
    host_.NavigateTo(address);
}

void PageNavigation::Reload() {
    // A current page without "://", a local playlist page, is not reloaded.
    if (currentPage_.find("://") == std::string::npos) return;
    // The navigation puts it back.
    if (!history_.empty() && history_.back() == currentPage_) history_.pop_back();
    host_.NavigateTo(currentPage_);
}

std::vector<std::string> PageNavigation::EarlierPages() const {
    // The current page is the newest entry unless it is a local page (a playlist), which the
    // history does not hold.
    if (!history_.empty() && history_.back() == currentPage_)
        return {history_.begin(), history_.end() - 1};
    return history_;
}
