// The page view: the HTML view that shows the service's pages and the pages the program writes
// itself, and the notifications it gives the shell.
//
// Threads: every call and every notification on the UI thread.
#pragma once

#include <string>

// Why a navigation showed no page, in terms the owner can tell the user.
enum class LoadFailure {
    Refused,       // the server's host refused the connection (the service is not running)
    TimedOut,      // no answer in time
    HostNotFound,  // the server's name could not be looked up
    NoNetwork,     // no route to the server: the device has no usable network
    Other,         // any other failure of the transfer
};

// What the view tells its owner. Targets and titles are UTF-8, as the page wrote them.
class HtmlViewEvents {
  public:
    virtual ~HtmlViewEvents() = default;
    // The user activated a link or submitted a form with this target. True: the program handled
    // it and the view does not follow it.
    virtual bool OnLinkClicked(const std::string& target) = 0;
    // A navigation to an address begins, has been committed, has finished loading. Documents
    // written with Clear/AddText/EndOfSource give none of these.
    virtual void OnBeforeNavigate(const std::string& target) = 0;
    virtual void OnNavigateComplete(const std::string& target) = 0;
    virtual void OnDocumentComplete(const std::string& target) = 0;
    // The shown document announced a non-empty title.
    virtual void OnTitle(const std::string& title) = 0;
    // A navigation that OnBeforeNavigate reported could not load its page: the view shows nothing
    // of its own (no error text of the engine), and no OnNavigateComplete or OnDocumentComplete
    // follows for it. Navigations that were cancelled or replaced by another are not failures.
    virtual void OnLoadFailed(const std::string& target, LoadFailure reason) = 0;
};

class HtmlView {
  public:
    virtual ~HtmlView() = default;
    // A document written by the program: Clear, any number of AddText, then EndOfSource shows it
    // (relative targets resolve against "file:///").
    virtual void Clear() = 0;
    virtual void AddText(const std::string& html) = 0;
    virtual void EndOfSource() = 0;
    // Loads an address (a server page or any URL).
    virtual void Navigate(const std::string& address) = 0;
    // Scrolls the shown document by one cursor step.
    virtual void ScrollStep(bool up) = 0;
    // Runs a script in the shown document (live updates of the program's own pages).
    virtual void RunScript(const std::string& script) = 0;
};
