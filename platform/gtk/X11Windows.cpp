/*
 * Lets instances of the program address each other over X11. FindWindowByClass locates a top-level
 * window by its WM_CLASS class. SendWindowRequest posts one of four client messages to it, and
 * WatchWindowRequests installs a GDK filter that turns those messages back into callbacks. The
 * other functions activate a foreign window, poll until it is viewable, and check the window
 * manager's hints. X errors from windows that may vanish are caught with GDK's error traps and
 * reported as false.
 */
#include "platform/gtk/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <cstring>
#include <iterator>

namespace {

// One client message per request, in the order of WindowRequest.
constexpr const char* kRequestAtoms[] = {"_QELOZY_ACTIVATE", "_QELOZY_MENU_SHOWN",
                                         "_QELOZY_HAND_OVER", "_QELOZY_OPEN_LOCATION"};
// Parallel to kRequestAtoms, and both must follow the enum's order, because SendWindowRequest
// indexes the atoms by the enum's value.
constexpr WindowRequest kRequests[] = {WindowRequest::Activate, WindowRequest::MenuShown,
                                       WindowRequest::HandOver, WindowRequest::OpenLocation};
constexpr int kPollMs = 5;
// Under a reparenting window manager clients sit below a frame or two.
constexpr int kSearchDepth = 3;

Display* XDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

// Compares only the class part of WM_CLASS. Both strings from XGetClassHint are freed.
bool HasClass(Display* display, Window window, const char* wmClass) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    const bool match = hint.res_class && std::strcmp(hint.res_class, wmClass) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// Checks all children of a window before descending. With depth 3 it covers the root's children,
// grandchildren and great-grandchildren, and returns the first match, or 0.
Window Search(Display* display, Window parent, const char* wmClass, int depth) {
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        if (HasClass(display, children[i], wmClass)) found = children[i];
    for (unsigned int i = 0; i < count && !found && depth > 1; ++i)
        found = Search(display, children[i], wmClass, depth - 1);
    if (children) XFree(children);
    return found;
}

// Called only after XDisplay() has confirmed an X11 display.
bool WindowManagerActivates() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && gdk_x11_screen_supports_net_wm_hint(
                         screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

struct Watch {
    Atom atoms[std::size(kRequests)];
    std::function<void(WindowRequest, uint32_t)> onRequest;
};

// Only the four request atoms are taken and removed; other events pass on to GDK. The time comes
// from l[0].
GdkFilterReturn FilterActivate(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* event = static_cast<XEvent*>(xevent);
    auto* watch = static_cast<Watch*>(data);
    if (event->type != ClientMessage) return GDK_FILTER_CONTINUE;
    const auto time = static_cast<uint32_t>(event->xclient.data.l[0]);
    for (size_t i = 0; i < std::size(kRequests); ++i) {
        if (event->xclient.message_type != watch->atoms[i]) continue;
        watch->onRequest(kRequests[i], time);
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

void FreeWatch(gpointer data) { delete static_cast<Watch*>(data); }

}  // namespace

bool WindowManagerHandlesFullScreen() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(
               screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

uint32_t XWindowIdOf(GtkWidget* toplevel) {
    GdkWindow* window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
    return static_cast<uint32_t>(gdk_x11_window_get_xid(window));
}

uint32_t FindWindowByClass(const char* wmClass) {
    Display* display = XDisplay();
    if (!display) return 0;
    return static_cast<uint32_t>(
        Search(display, DefaultRootWindow(display), wmClass, kSearchDepth));
}

// Intern with False creates the atom if it is missing. NoEventMask delivers the message to the
// window's owning client. The flush sends it without waiting for the main loop. A nonzero trap
// code, such as a window destroyed in the meantime, returns false.
bool SendWindowRequest(uint32_t window, WindowRequest request) {
    Display* display = XDisplay();
    if (!display || !window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type =
        XInternAtom(display, kRequestAtoms[static_cast<size_t>(request)], False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return gdk_x11_display_error_trap_pop(gdk_display_get_default()) == 0;
}

// Needs a realised toplevel. The atoms are interned once, and the Watch is freed along with the
// GdkWindow.
void WatchWindowRequests(GtkWidget* toplevel,
                         std::function<void(WindowRequest, uint32_t)> onRequest) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    Display* display = XDisplay();
    if (!window || !display) return;
    auto* watch = new Watch{{}, std::move(onRequest)};
    for (size_t i = 0; i < std::size(kRequests); ++i)
        watch->atoms[i] = XInternAtom(display, kRequestAtoms[i], False);
    gdk_window_add_filter(window, FilterActivate, watch);
    // The filter lives as long as the window.
    g_object_set_data_full(G_OBJECT(window), "qelozy-activate-watch", watch, FreeWatch);
}

// Polls every 5 ms and blocks the caller. With timeoutMs 100 it checks at waited 0, 5, … 100,
// which is 21 checks, then returns false. It also returns false as soon as the window no longer
// exists.
bool WaitUntilWindowShown(uint32_t window, int timeoutMs) {
    Display* display = XDisplay();
    if (!display || !window) return false;
    for (int waited = 0;; waited += kPollMs) {
        gdk_x11_display_error_trap_push(gdk_display_get_default());
        XWindowAttributes attributes{};
        const bool exists = XGetWindowAttributes(display, window, &attributes);
        gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
        if (!exists) return false;
        if (attributes.map_state == IsViewable) return true;
        if (waited >= timeoutMs) return false;
        g_usleep(kPollMs * 1000);
    }
}

// Acts only on a viewable window. With EWMH support the request goes to the root, as that protocol
// requires; otherwise the window is raised and focused directly. Returns true only when the window
// was shown and no X error occurred.
bool ActivateForeignWindow(uint32_t window, uint32_t time) {
    Display* display = XDisplay();
    if (!display || !window) return false;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XWindowAttributes attributes{};
    const bool shown =
        XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    if (shown) {
        if (WindowManagerActivates()) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;  // a pager-like request: the user asked for it
            event.xclient.data.l[1] = time;
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            XRaiseWindow(display, window);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        }
        XFlush(display);
    }
    return gdk_x11_display_error_trap_pop(gdk_display_get_default()) == 0 && shown;
}
