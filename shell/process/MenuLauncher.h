// The player process's side of the menu process: starts it, waits for it to end and acts on how
// it ended (MenuRestartPolicy): a hand-over is sent to the main window and waited for, quit-all
// ends the player too, a crash starts a new menu, repeated crashes end both.
//
// Threads: Start and MenuPid on the UI thread; the actions run on the launcher's thread, which
// never waits for the UI thread except through SendMainWindowMessage (which gives up when the UI
// shuts down).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "shell/process/ProcessModel.h"

class MenuLauncher {
  public:
    struct Actions {
        std::function<void()> quitAll;      // the menu ended with quit-all
        std::function<void()> giveUp;       // the menu crashed too often
        std::function<void()> startFailed;  // the menu process could not be started
    };
    explicit MenuLauncher(Actions actions) : actions_(std::move(actions)) {}
    // The thread is let go: a quit ends the process while it waits.
    ~MenuLauncher();
    MenuLauncher(const MenuLauncher&) = delete;
    MenuLauncher& operator=(const MenuLauncher&) = delete;

    // Starts a menu process and a thread that waits for it. Ignored while one runs.
    // `revealAtMs` (monotonic, 0: at once) is when the menu may show its window.
    void Start(double revealAtMs = 0);
    // The running menu process, 0 when none.
    int MenuPid() const { return menuPid_.load(); }
    bool Running() const { return running_.load(); }

  private:
    void Run();

    Actions actions_;
    MenuRestartPolicy policy_;  // launcher thread only (one at a time)
    double revealAtMs_ = 0;     // for the next start; written before the thread starts
    std::atomic<int> menuPid_{0};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
