/*
 * Runs the menu process from a background thread. Start creates the thread; Run spawns the menu,
 * waits for it to end, and lets the restart policy choose the next step, looping only on Restart.
 * running_ is set by Start and cleared by the thread before it calls any action, so a Start made
 * from an action is accepted. menuPid_ holds the child's id only while it is waited for.
 */
#include "shell/process/MenuLauncher.h"

#include "platform/MainWindowMessages.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"

namespace {

// A normal exit is traced with its code, a killed process with its signal.
std::string Describe(const ProcessExit& exit) {
    return exit.exited ? "status=" + std::to_string(exit.code)
                       : "signal=" + std::to_string(exit.signal);
}

}  // namespace

MenuLauncher::~MenuLauncher() {
    if (thread_.joinable()) thread_.detach();
}

void MenuLauncher::Start(double revealAtMs) {
    // exchange checks and claims the flag in one step, so two racing Starts cannot both pass.
    if (running_.exchange(true)) return;
    revealAtMs_ = revealAtMs;
    // The earlier thread has ended (it set running_ false as its last step) or is about to.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread(&MenuLauncher::Run, this);
}

void MenuLauncher::Run() {
    for (;;) {
        std::vector<std::string> environment;
        if (revealAtMs_ > 0)
            environment.push_back(std::string(kRevealAtVariable) + "=" +
                                  std::to_string(static_cast<long long>(revealAtMs_)));
        revealAtMs_ = 0;  // a restarted menu shows itself at once
        const int pid = SpawnSelf(kMenuProcessArgument, environment);
        if (pid < 0) {
            Trace("menu-start-failed");
            ShowMessageBox(kOutOfMemoryText, "Zy");
            running_ = false;
            if (actions_.startFailed) actions_.startFailed();
            return;
        }
        menuPid_ = pid;
        Trace("menu-start", std::to_string(pid));
        ProcessExit exit;
        const bool waited = WaitForProcess(pid, &exit);
        menuPid_ = 0;
        if (!waited) exit = ProcessExit{};  // not ours to read: count it as a failure
        Trace("menu-exit", Describe(exit));
        // QuitAll and HandOver follow from the exit status alone. Any other end counts against the
        // policy's restart window, measured against the current tick.
        switch (policy_.Decide(exit, GetTickCountMs())) {
            case MenuExitAction::QuitAll:
                SleepMs(100);
                running_ = false;
                if (actions_.quitAll) actions_.quitAll();
                return;
            case MenuExitAction::HandOver:
                SleepMs(500);
                running_ = false;
                SendMainWindowMessage(WM_PLAY_HANDOVER);
                return;
            case MenuExitAction::Restart:
                continue;
            case MenuExitAction::GiveUp:
                ShowMessageBox(kMenuCrashedText, "Zy");
                running_ = false;
                if (actions_.giveUp) actions_.giveUp();
                return;
        }
    }
}
