#include "shell/process/ProcessModel.h"

#include <string_view>
#include <vector>

#include "shell/ShellIds.h"
#include "shell/process/DirectLocation.h"

#ifndef QELOZY_VERSION
#define QELOZY_VERSION "0"
#endif

StartRequest StartRequestFromArguments(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
    if (arguments.empty()) return {StartAction::RunPlayer, {}, {}};
    // Help and version win wherever they stand, as with most commands.
    for (std::string_view argument : arguments)
        if (argument == "--help") return {StartAction::PrintHelp, {}, {}};
    for (std::string_view argument : arguments)
        if (argument == "--version") return {StartAction::PrintVersion, {}, {}};
    if (arguments.size() == 1 && arguments[0] == kMenuProcessArgument)
        return {StartAction::RunMenu, {}, {}};
    // The menu role's argument with anything else is as wrong as any unknown word: report the
    // first one that does not belong.
    if (arguments[0] == kMenuProcessArgument)
        return {StartAction::BadArguments, std::string(arguments[1]), {}};
    // Every other argument is a location; the first plays. Options and unknown schemes are
    // refused before anything starts (any folder will do to check a relative path's form).
    for (std::string_view argument : arguments)
        if (!PlayableLocation(argument, "/"))
            return {StartAction::BadArguments, std::string(argument), {}};
    return {StartAction::RunPlayer, {}, std::string(arguments[0])};
}

ProcessRole RoleOf(StartAction action) {
    return action == StartAction::RunMenu ? ProcessRole::Menu : ProcessRole::Player;
}

std::string UsageText() {
    return "Usage: QeloZy [LOCATION]\n"
           "       QeloZy --help | --version\n"
           "Streams and plays the videos of the QeloZy service; plays LOCATION (a file, or a\n"
           "file://, http:// or https:// address) at once.\n"
           "\n"
           "  --help       print this help and exit\n"
           "  --version    print the version and exit\n";
}

std::string VersionText() { return std::string("QeloZy ") + QELOZY_VERSION + "\n"; }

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
