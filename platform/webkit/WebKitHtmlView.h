// The page view on WebKitGTK. Documents the program writes are collected by AddText and shown with
// base "file:///" at EndOfSource; Navigate loads an address. Every navigation the user (or a page)
// starts goes to OnLinkClicked first and is dropped when the owner handled it; the program's own
// loads do not. A navigation that goes ahead is reported as before-navigate when it is decided
// (redirects are part of it); its commit and its end become navigate-complete and
// document-complete, or a failure as load-failed instead of both (the engine's own error page is
// never shown). Program-written documents give none of these. Horizontal scroll bars are hidden by
// a user style sheet; links that carry no name of their own (a picture without a text alternative)
// take the name of a link to the same target, for screen readers. Cookies, storage and the cache
// live in the data folder given at creation and persist there, so that the two processes of the
// program share them.
//
// Threads: UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/HtmlView.h"

class WebKitHtmlView : public HtmlView {
  public:
    // The engine's drawing library keeps a shader cache of its own: it goes under `dataFolder`
    // with the rest (unless the user placed it). Sets the environment, so call it at start-up
    // before any other thread runs.
    static void PlaceEngineCaches(const std::string& dataFolder);

    // `dataFolder` (ends in '/') holds the engine's cookies, storage and cache; the first view of
    // the process decides it for every later one.
    WebKitHtmlView(HtmlViewEvents* events, const std::string& dataFolder);
    ~WebKitHtmlView() override;
    WebKitHtmlView(const WebKitHtmlView&) = delete;
    WebKitHtmlView& operator=(const WebKitHtmlView&) = delete;

    GtkWidget* Widget() const { return GTK_WIDGET(view_); }

    void Clear() override;
    void AddText(const std::string& html) override;
    void EndOfSource() override;
    void Navigate(const std::string& address) override;
    void ScrollStep(bool up) override;
    void RunScript(const std::string& script) override;

    // The address of the shown document ("file:///" for a program-written one).
    std::string CurrentUri() const;

  private:
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
    static void OnTitleChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
    bool HandleNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow);

    HtmlViewEvents* events_;
    WebKitWebView* view_ = nullptr;
    std::string pending_;         // document being written
    bool localDocument_ = false;  // the shown (or loading) document was written by the program
    int programLoads_ = 0;        // Navigate calls whose navigation is not decided yet
    // The load that failed, reported when its end (load-changed FINISHED) follows.
    bool loadFailed_ = false;
    std::string failedUri_;
    LoadFailure failure_ = LoadFailure::Other;
};
