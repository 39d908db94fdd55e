// The window of this process's role as the process entry sees it: the player process
// (PlayerProcess, shell/playback) or the menu process (MenuProcess, shell/menu). The entry makes
// the one of its role, creates it, and hands it the main window's private messages and the request
// to quit.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "shell/process/ProcessModel.h"

struct HandheldServices;

class ProcessWindow {
  public:
    virtual ~ProcessWindow() = default;
    // Builds and shows the window and starts the role's work. False when the window could not be
    // made.
    virtual bool Create() = 0;
    // A private message posted or sent to the main window (WM_* ids).
    virtual void OnMessage(uint32_t message, intptr_t argument) = 0;
    // This process was asked to quit by the other one (or by the system). Does not return.
    [[noreturn]] virtual void QuitOnRequest() = 0;
    // Null before Create.
    virtual GtkWindow* Toplevel() const = 0;
};

// The window of `role`. The services are the process's and outlive the window. A player given a
// `location` (absolute: a path or an address) plays it at once and starts the menu afterwards.
std::unique_ptr<ProcessWindow> CreateProcessWindow(ProcessRole role, HandheldServices& services,
                                                   const std::string& location);

// Ends this process at once with `status` (after the trace line and the output buffers): no
// destructor runs, so no thread is waited for.
[[noreturn]] void EndProcess(int status);
