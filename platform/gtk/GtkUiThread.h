// Work handed to the UI thread (the thread that runs the GTK main loop), the main window's private
// messages on top of it, and the modal message boxes.
//
// Threads: PostToUiThread, RunOnUiThreadAndWait and the installed handlers may be used from any
// thread. A wait for the UI thread never outlives BeginUiShutdown: from then on waits return at
// once, so a thread blocked on the UI never keeps the program from ending, and the UI thread never
// waits for a thread that waits for it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

// Claims the calling thread as the UI thread; call once before the main loop runs.
void MarkUiThread();
bool OnUiThread();
void PostToUiThread(std::function<void()> work);
// Runs `work` on the UI thread and returns once it ran (at once when called there). False when
// it did not run because the UI is shutting down.
bool RunOnUiThreadAndWait(std::function<void()> work);
void BeginUiShutdown();
bool UiShuttingDown();

// Routes PostMainWindowMessage and SendMainWindowMessage to `handler` on the UI thread.
void InstallMainWindowDispatch(std::function<void(uint32_t message, intptr_t argument)> handler);

// ShowMessageBox becomes a modal GtkMessageDialog with an OK button, over the window that `owner`
// returns (null: none), its text wrapped to the owner's width (any word may break). From another
// thread the caller waits until the user closed it. `observer`, if given, sees every message first
// (the trace).
void InstallGtkMessageBoxes(std::function<GtkWindow*()> owner,
                            std::function<void(const std::string&, const std::string&)> observer);
// Closes a message box that is open, as if OK was pressed (quitting).
void CloseOpenMessageBox();
