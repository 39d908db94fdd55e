// A ready-made video window for a player tool: a GTK window whose client area is a width x height
// screen (GtkScreenSurface), installed as the process's screen surface while the window runs.
//
// Threads and order:
//   - Call RunGtkVideoWindow on the main thread; the GTK main loop runs there until
//   QuitGtkVideoWindow.
//   - startPlayback runs on the main thread once, with the window shown and the screen installed.
//   It gets
//     the window to make full screen and the video area (both reporting (0, 0, width, height)),
//     starts the playback on a worker thread and returns at once.
//   - onCloseRequested runs on the main thread when the user closes the window (or presses Escape
//   or q
//     without onKey taking the key), again at every further request; it should stop the playback.
//     The window stays (and the screen stays installed) until QuitGtkVideoWindow.
//   - onKey, if given, runs on the main thread for every key press (GDK key value); true if it took
//   the key.
//   - QuitGtkVideoWindow may be called from any thread, also before the loop has started; the
//   worker calls
//     it once the pipeline (and so the renderer) is gone. After RunGtkVideoWindow returns, join the
//     worker.
// Returns 0 after QuitGtkVideoWindow, -1 (and calls nothing) when no display can be opened.
#pragma once

#include <functional>

#include "platform/Window.h"

int RunGtkVideoWindow(
    int width, int height,
    std::function<void(Window* fullScreenWindow, Window* videoWindow)> startPlayback,
    std::function<void()> onCloseRequested, std::function<bool(unsigned keyValue)> onKey = {});

void QuitGtkVideoWindow();
