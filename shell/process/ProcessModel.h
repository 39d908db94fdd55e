// The decisions of the two-process model, free of any platform call: which role a start takes,
// what an ended menu process means for the player, and how long a crashing menu is restarted.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/Processes.h"

enum class ProcessRole { Player, Menu };

// What a start was asked to do. Empty arguments count as absent (the player starts the menu with a
// command line of its own, which some launchers pad).
enum class StartAction {
    RunPlayer,     // no argument, or a location: the player process (what a user starts)
    RunMenu,       // the menu role's own argument, alone: the menu process
    PrintHelp,     // --help: the usage on stdout, status 0
    PrintVersion,  // --version: the version on stdout, status 0
    BadArguments,  // an unknown option or an unplayable location: the usage on stderr, status
                   // kUsageExitStatus
};

// sysexits' EX_USAGE: the command line was wrong.
constexpr int kUsageExitStatus = 64;

struct StartRequest {
    StartAction action = StartAction::RunPlayer;
    std::string offending;  // BadArguments: the first argument not understood
    // RunPlayer: the location to play at once, as given (a relative path still relative; see
    // PlayableLocation). Of several (a file manager hands over all the files picked) the first.
    std::string location;
};

StartRequest StartRequestFromArguments(int argc, const char* const* argv);
ProcessRole RoleOf(StartAction action);
// The usage text, one option a line, ending in a line break.
std::string UsageText();
// "QeloZy <version>" and a line break.
std::string VersionText();

enum class MenuExitAction {
    QuitAll,   // the menu ended with the quit-all status: the player ends with it too
    HandOver,  // the menu handed a video over (status 0): play it
    Restart,   // the menu crashed or failed: start a new one, play nothing
    GiveUp,    // it crashed too often: tell the user and end both
};

// Decides for each ended menu process. Only status 0 is a hand-over; a menu that died by a signal
// or with any other status is restarted, at most kMaxRestarts times within kRestartWindowMs.
class MenuRestartPolicy {
  public:
    static constexpr int kMaxRestarts = 3;
    static constexpr uint32_t kRestartWindowMs = 60000;

    MenuExitAction Decide(const ProcessExit& exit, uint32_t nowMs);

  private:
    std::deque<uint32_t> restarts_;  // tick counts of the restarts within the window
};
