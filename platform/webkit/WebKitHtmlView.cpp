#include "platform/webkit/WebKitHtmlView.h"

#include <optional>

#include "platform/HtmlTargets.h"

namespace {

// Horizontal scrolling has no place on a narrow portrait window: wide content is cut instead.
constexpr char kUserStyle[] = "html,body{overflow-x:hidden !important}";
constexpr int kScrollStepPixels = 40;
// A link with neither text nor a picture's text alternative (a thumbnail on a page that gives
// none) says nothing to a screen reader: it takes the name of a link to the same place that has
// one (the video's title beside its thumbnail), and its unnamed pictures become decoration.
constexpr char kLinkNamesScript[] =
    "(function(){"
    "function own(a){var n=(a.textContent||'').trim();"
    "a.querySelectorAll('img[alt]').forEach(function(i){n=n||i.alt.trim();});"
    "return n||(a.getAttribute('aria-label')||'').trim()||(a.title||'').trim();}"
    "var named={},links=document.querySelectorAll('a[href]');"
    "links.forEach(function(a){var n=own(a);if(n&&!named[a.href])named[a.href]=n;});"
    "links.forEach(function(a){if(own(a)||!named[a.href])return;"
    "a.setAttribute('aria-label',named[a.href]);"
    "a.querySelectorAll('img:not([alt])').forEach(function(i){i.alt='';});});"
    "})();";

bool IsLocalUri(const char* uri) { return uri && kLocalPageBase == uri; }

// One per process, as the engine's network process is: the data folder of the first view.
WebKitWebContext* SharedContext(const std::string& dataFolder) {
    static WebKitWebContext* context = [&] {
        const std::string data = dataFolder + "pageview";
        const std::string cache = data + "/cache";
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        // Without a file the cookies would die with the menu process at every hand-over.
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager),
            (data + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        return made;
    }();
    return context;
}

// Null for failures that are no failures to the user: a load replaced by another or dropped on
// purpose (an answer the view cannot show).
std::optional<LoadFailure> FailureOf(const GError* error) {
    if (!error || error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
        error->domain == WEBKIT_DOWNLOAD_ERROR ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return std::nullopt;
    if (error->domain == G_RESOLVER_ERROR) return LoadFailure::HostNotFound;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
                return LoadFailure::Refused;
            case G_IO_ERROR_TIMED_OUT:
                return LoadFailure::TimedOut;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return LoadFailure::HostNotFound;
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return LoadFailure::NoNetwork;
            default:
                break;
        }
    }
    return LoadFailure::Other;
}

}  // namespace

void WebKitHtmlView::PlaceEngineCaches(const std::string& dataFolder) {
    g_setenv("MESA_SHADER_CACHE_DIR", (dataFolder + "pageview/cache/shaders").c_str(), FALSE);
}

WebKitHtmlView::WebKitHtmlView(HtmlViewEvents* events, const std::string& dataFolder)
    : events_(events) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserStyleSheet* style =
        webkit_user_style_sheet_new(kUserStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, style);
    webkit_user_style_sheet_unref(style);
    WebKitUserScript* names =
        webkit_user_script_new(kLinkNamesScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, names);
    webkit_user_script_unref(names);
    view_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(dataFolder),
                                     "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_ref_sink(view_);

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_default_charset(settings, "utf-8");
    // Pages are simple documents; a software-drawn view needs no GL (and none exists on a
    // virtual display).
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The program's pages load their pictures from the images folder.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleChanged), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
}

WebKitHtmlView::~WebKitHtmlView() {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
}

void WebKitHtmlView::Clear() { pending_.clear(); }

void WebKitHtmlView::AddText(const std::string& html) { pending_ += html; }

void WebKitHtmlView::EndOfSource() {
    localDocument_ = true;
    webkit_web_view_load_html(view_, pending_.c_str(), std::string(kLocalPageBase).c_str());
    pending_.clear();
}

void WebKitHtmlView::Navigate(const std::string& address) {
    ++programLoads_;
    webkit_web_view_load_uri(view_, address.c_str());
}

void WebKitHtmlView::ScrollStep(bool up) {
    RunScript("window.scrollBy(0," + std::to_string(up ? -kScrollStepPixels : kScrollStepPixels) +
              ")");
}

void WebKitHtmlView::RunScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

std::string WebKitHtmlView::CurrentUri() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

bool WebKitHtmlView::HandleNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || (!newWindow && IsLocalUri(uri))) return false;
    const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    // A redirect continues the navigation that was already reported.
    if (webkit_navigation_action_is_redirect(action)) return false;
    // The program's own loads are not link clicks.
    if (!newWindow && type == WEBKIT_NAVIGATION_TYPE_OTHER && programLoads_ > 0 &&
        !webkit_navigation_action_is_user_gesture(action)) {
        --programLoads_;
        if (events_) events_->OnBeforeNavigate(uri);
        return false;
    }
    const std::string target = TargetAsWritten(uri, localDocument_);
    if (events_ && events_->OnLinkClicked(target)) return true;
    if (newWindow) {
        // No second window: the page opens in this view.
        webkit_web_view_load_request(view_, request);
        return true;
    }
    // The address is known here for certain; the load's own start reports none reliably.
    if (events_) events_->OnBeforeNavigate(uri);
    return false;
}

gboolean WebKitHtmlView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
    auto* view = static_cast<WebKitHtmlView*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            if (view->HandleNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision),
                                       type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // Nothing is downloaded behind the user's back: what the view cannot show is dropped.
            if (!webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

gboolean WebKitHtmlView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer self) {
    auto* view = static_cast<WebKitHtmlView*>(self);
    const std::optional<LoadFailure> failure = FailureOf(error);
    if (!failure) return FALSE;
    // A program-written document that fails is not a navigation the owner knows of.
    if (IsLocalUri(uri)) return TRUE;
    view->loadFailed_ = true;
    view->failedUri_ = uri ? uri : "";
    view->failure_ = *failure;
    return TRUE;
}

void WebKitHtmlView::OnLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer self) {
    auto* view = static_cast<WebKitHtmlView*>(self);
    if (event == WEBKIT_LOAD_FINISHED && view->loadFailed_) {
        // The failed address, not the view's: after an early failure that may still be the
        // page before.
        view->loadFailed_ = false;
        if (view->events_) view->events_->OnLoadFailed(view->failedUri_, view->failure_);
        return;
    }
    const char* uri = webkit_web_view_get_uri(webView);
    if (IsLocalUri(uri)) return;
    if (event == WEBKIT_LOAD_STARTED) view->localDocument_ = false;
    if (!view->events_ || !uri) return;
    switch (event) {
        case WEBKIT_LOAD_COMMITTED:
            view->events_->OnNavigateComplete(uri);
            break;
        case WEBKIT_LOAD_FINISHED:
            view->events_->OnDocumentComplete(uri);
            break;
        default:
            break;
    }
}

void WebKitHtmlView::OnTitleChanged(GObject*, GParamSpec*, gpointer self) {
    auto* view = static_cast<WebKitHtmlView*>(self);
    const char* title = webkit_web_view_get_title(view->view_);
    if (view->events_ && title && *title) view->events_->OnTitle(title);
}

gboolean WebKitHtmlView::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                       WebKitHitTestResult*, gpointer) {
    // Reload, back and forward of the view's own menu would bypass the program's page history.
    return TRUE;
}
