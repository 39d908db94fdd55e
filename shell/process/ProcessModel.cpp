#include "shell/process/ProcessModel.h"

#include "shell/ShellIds.h"

ProcessRole RoleFromArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] != '\0') return ProcessRole::Menu;
    return ProcessRole::Player;
}

MenuExitAction MenuRestartPolicy::Decide(const ProcessExit& exit, uint32_t nowMs) {
    if (exit.exited && exit.code == QUIT_ALL_EXIT_STATUS) return MenuExitAction::QuitAll;
    if (exit.exited && exit.code == HAND_OVER_EXIT_STATUS) return MenuExitAction::HandOver;
    // Tick counts wrap: compare by difference.
    while (!restarts_.empty() && nowMs - restarts_.front() >= kRestartWindowMs)
        restarts_.pop_front();
    if (static_cast<int>(restarts_.size()) >= kMaxRestarts) return MenuExitAction::GiveUp;
    restarts_.push_back(nowMs);
    return MenuExitAction::Restart;
}
