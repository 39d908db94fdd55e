// Identifiers and texts of the application shell: commands, soft-key bars, menu items, process
// exit codes and the user messages.
#pragma once

#include <cstdint>

// Commands of the soft keys and the popup menu.
enum ShellCommand : int {
    CMD_HOME = 32775,
    CMD_BACK_SOFTKEY = 32792,
    CMD_STOP = 32799,
    CMD_PAUSE_PLAY = 32800,
    CMD_CHANNELS = 32804,
    CMD_ACCEPT = 32805,
    CMD_DECLINE = 32806,
    CMD_MYFAVS = 32811,
    CMD_BACK_MENU = 32812,
    CMD_EXIT = 32814,
    CMD_VBOX = 32816,
    CMD_HELP = 57670,
    CMD_OPEN_LOCATION = 32840,  // "Open Location…": play a file or an address typed in
};

// Soft-key bars.
enum SoftkeyBar : int {
    BAR_CHANNELS = 32807,  // "Channels" | "Menu"
    BAR_BACK = 32809,      // "Back" | "Menu"
    BAR_TERMS = 221,       // "Accept" | "Decline"
    BAR_PLAYBACK = 219,    // "Pause"/"Play" | "Stop"
};

// Exit status of both processes on every quit path. POSIX keeps the low 8 bits of -2535 (25).
constexpr int QUIT_ALL_EXIT_CODE = -2535;
constexpr int QUIT_ALL_EXIT_STATUS = QUIT_ALL_EXIT_CODE & 0xff;
// The menu process hands a video over by ending with 0.
constexpr int HAND_OVER_EXIT_STATUS = 0;
// A second start of the player that found the running one.
constexpr int ALREADY_RUNNING_EXIT_STATUS = 1;
// A menu process whose window could not be made.
constexpr int WINDOW_FAILED_EXIT_STATUS = 3;

// A second start with a location hands it to the running player through this settings value.
constexpr char kOpenLocationValue[] = "QeloOpenLocation";
// A second start whose location the running player took.
constexpr int LOCATION_HANDED_EXIT_STATUS = 0;

constexpr char kMenuProcessArgument[] = "QeloZy.exe";
constexpr char kPlayerWindowClass[] = "QeloZy";
constexpr char kMenuWindowClass[] = "QeloZyMenu";
constexpr char kInstanceLockName[] = "QeloZy";
// The moment (monotonic milliseconds) a menu process started during the splash may show its window.
constexpr char kRevealAtVariable[] = "QELOZY_REVEAL_AT";
// How long the player shows its splash; a menu process started meanwhile waits at most this long.
constexpr int kSplashMs = 2000;
// How long a menu that hands a video over waits for the player's window to show before it ends.
constexpr int kHandOverShowWaitMs = 1500;

constexpr char kOutOfMemoryText[] =
    "Not enough memory!!! Please quit other running applications and continue";
constexpr char kMenuCrashedText[] =
    "The menu stopped working again and again!!! Please start QeloZy again";
constexpr char kEulaMissingText[] = "Error retrieving EULA";
constexpr char kDownloadNewVersionText[] = "Please download new version from ";
#ifndef QELOZY_DOWNLOAD_PAGE
#define QELOZY_DOWNLOAD_PAGE "http://127.0.0.1:8380/qelomedia3.0/download.html"
#endif
// The build setting QELOZY_DOWNLOAD_PAGE.
constexpr char kDownloadSite[] = QELOZY_DOWNLOAD_PAGE;
constexpr char kDefaultCaption[] = "Zy - Counting Videos...";
constexpr char kUntitledVideo[] = "Unlimited Videos!!! Watch What You Want...";
