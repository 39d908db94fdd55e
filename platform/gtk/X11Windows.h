// The program's top-level windows as X11 sees them: their ids, finding the player's window by its
// WM_CLASS class, and bringing a window to the front. A second start of the program asks the
// running player to come to the front with a client message (the player then decides which of its
// windows the user should see).
//
// Threads: UI thread (GDK's display connection).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>

// The X window id of a realised top-level widget, 0 otherwise.
uint32_t XWindowIdOf(GtkWidget* toplevel);
// A top-level window of the display whose WM_CLASS class is `wmClass`; 0 when none.
uint32_t FindWindowByClass(const char* wmClass);
// Activate: come to the front. MenuShown: the menu's window is up. HandOver: the menu is about to
// end with a video for the player (the player shows itself before the menu's window goes).
// OpenLocation: a second start left a location to play in the settings (it plays in place of what
// the receiver shows).
enum class WindowRequest { Activate, MenuShown, HandOver, OpenLocation };
// Sends the request to `window`. False when it could not be sent.
bool SendWindowRequest(uint32_t window, WindowRequest request);
// Calls `onRequest` with the request and its time stamp whenever `toplevel` receives one.
void WatchWindowRequests(GtkWidget* toplevel,
                         std::function<void(WindowRequest request, uint32_t time)> onRequest);
// True when a window manager runs that makes windows full screen on request.
bool WindowManagerHandlesFullScreen();
// Waits until `window` is shown on the screen (mapped and viewable, also under a window manager),
// at most `timeoutMs`. False when it was not shown in time or does not exist.
bool WaitUntilWindowShown(uint32_t window, int timeoutMs);
// Brings another client's window to the front: through the window manager when one runs,
// otherwise by raising it and giving it the focus. False when the window is not shown.
bool ActivateForeignWindow(uint32_t window, uint32_t time);
