/*
 * Makes the window for the process's role: PlayerProcess gets the services and location,
 * MenuProcess only the services. EndProcess traces the status, flushes every stdio stream, then
 * calls _exit.
 */
#include "shell/process/ProcessWindow.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/Trace.h"
#include "shell/menu/MenuProcess.h"
#include "shell/playback/PlayerProcess.h"

std::unique_ptr<ProcessWindow> CreateProcessWindow(ProcessRole role, HandheldServices& services,
                                                   const std::string& location) {
    if (role == ProcessRole::Player) return std::make_unique<PlayerProcess>(services, location);
    return std::make_unique<MenuProcess>(services);
}

void EndProcess(int status) {
    Trace("exit", std::to_string(status));
    std::fflush(nullptr);
    _exit(status);
}
