#include "platform/gtk/GtkUiThread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/MainWindowMessages.h"
#include "platform/MessageBox.h"

namespace {

// GTK has one UI thread per process; posting to it must work from threads that hold no window.
std::atomic<bool> g_shuttingDown{false};
std::thread::id g_uiThread;
std::atomic<bool> g_uiThreadKnown{false};
GtkWidget* g_openDialog = nullptr;  // UI thread only
constexpr int kWaitSliceMs = 50;

struct Work {
    std::function<void()> run;
};

gboolean RunWork(gpointer data) {
    static_cast<Work*>(data)->run();
    return G_SOURCE_REMOVE;
}

void FreeWork(gpointer data) { delete static_cast<Work*>(data); }

struct Completion {
    Event done{Event::ManualReset};
};

// Room the dialog takes around its text (borders, message area margins) in pixels.
constexpr int kDialogFramePx = 64;
constexpr int kFewestCharsPerLine = 12;
// Without an owner the dialog keeps to a window-sized width.
constexpr int kUnownedWidthPx = 480;

// The width the dialog's text may take: the owner's width (the dialog is laid over it), else a
// window's width, but never more than the screen's.
int TextWidthFor(GtkWindow* parent) {
    int width = kUnownedWidthPx;
    if (parent) gtk_window_get_size(parent, &width, nullptr);
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* window = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    GdkMonitor* monitor = !display ? nullptr
                          : window ? gdk_display_get_monitor_at_window(display, window)
                                   : gdk_display_get_monitor(display, 0);
    if (monitor) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        if (area.width > 0) width = std::min(width, area.width);
    }
    return std::max(width - kDialogFramePx, 1);
}

// Every line of the message wraps to `widthPx`, long words and addresses too (a label's natural
// width is its longest unbreakable word otherwise, which made the dialog wider than the window).
void WrapMessageText(GtkWidget* dialog, int widthPx) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* child = children; child; child = child->next) {
        if (!GTK_IS_LABEL(child->data)) continue;
        GtkLabel* label = GTK_LABEL(child->data);
        gtk_label_set_line_wrap(label, TRUE);
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
        // The label measures its widest line in characters of its font.
        PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(label));
        PangoFontMetrics* metrics = pango_context_get_metrics(
            context, pango_context_get_font_description(context), nullptr);
        const int charPx = std::max(
            PANGO_PIXELS_CEIL(std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                       pango_font_metrics_get_approximate_digit_width(metrics))),
            1);
        pango_font_metrics_unref(metrics);
        gtk_label_set_max_width_chars(label, std::max(widthPx / charPx, kFewestCharsPerLine));
    }
    g_list_free(children);
}

}  // namespace

void MarkUiThread() {
    g_uiThread = std::this_thread::get_id();
    g_uiThreadKnown = true;
}

bool OnUiThread() { return g_uiThreadKnown && std::this_thread::get_id() == g_uiThread; }

void PostToUiThread(std::function<void()> work) {
    g_idle_add_full(G_PRIORITY_DEFAULT, RunWork, new Work{std::move(work)}, FreeWork);
}

bool RunOnUiThreadAndWait(std::function<void()> work) {
    if (OnUiThread()) {
        work();
        return true;
    }
    if (g_shuttingDown) return false;
    auto completion = std::make_shared<Completion>();
    PostToUiThread([completion, work = std::move(work)] {
        if (!g_shuttingDown) work();
        completion->done.Set();
    });
    while (!completion->done.Wait(kWaitSliceMs)) {
        if (g_shuttingDown) return false;
    }
    return true;
}

void BeginUiShutdown() { g_shuttingDown = true; }
bool UiShuttingDown() { return g_shuttingDown; }

void InstallMainWindowDispatch(std::function<void(uint32_t, intptr_t)> handler) {
    auto shared = std::make_shared<std::function<void(uint32_t, intptr_t)>>(std::move(handler));
    SetMainWindowHandler(
        [shared](uint32_t message, intptr_t argument) {
            PostToUiThread([shared, message, argument] { (*shared)(message, argument); });
        },
        [shared](uint32_t message, intptr_t argument) {
            RunOnUiThreadAndWait([shared, message, argument] { (*shared)(message, argument); });
        });
}

void InstallGtkMessageBoxes(std::function<GtkWindow*()> owner,
                            std::function<void(const std::string&, const std::string&)> observer) {
    SetMessageBoxHandler([owner, observer](const std::string& text, const std::string& caption) {
        if (observer) observer(text, caption);
        // Captured by value: after a shutdown the work may run once the caller has gone.
        RunOnUiThreadAndWait([owner, text, caption] {
            GtkWindow* parent = owner ? owner() : nullptr;
            GtkWidget* dialog = gtk_message_dialog_new(
                parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text.c_str());
            gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
            WrapMessageText(dialog, TextWidthFor(parent));
            // A dialog without an owner still comes to the front of the user's desktop.
            if (!parent) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
            GtkWidget* outer = g_openDialog;
            g_openDialog = dialog;
            gtk_dialog_run(GTK_DIALOG(dialog));
            g_openDialog = outer;
            gtk_widget_destroy(dialog);
        });
    });
}

void CloseOpenMessageBox() {
    if (g_openDialog) gtk_dialog_response(GTK_DIALOG(g_openDialog), GTK_RESPONSE_OK);
}
