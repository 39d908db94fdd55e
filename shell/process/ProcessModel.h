// The decisions of the two-process model, free of any platform call: which role a start takes,
// what an ended menu process means for the player, and how long a crashing menu is restarted.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/Processes.h"

enum class ProcessRole { Player, Menu };

// No argument (or an empty one): the player process; any other argument: a menu process.
ProcessRole RoleFromArguments(int argc, const char* const* argv);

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
