// The keys of qelozy-play's window and what each does. Every key the window takes is decided here,
// in one table, so that a new key is one line in ActionForKey and one case where it is carried out.
#pragma once

enum class PlayKeyAction {
    None,  // not ours: the window does its default (q and Escape close it)
    TogglePause,
    Quit,
    ToggleFullScreen,
    VolumeDown,
    VolumeUp,
    ToggleMute,
    SeekBack10,
    SeekForward10,
    SeekBack60,
    SeekForward60,
    SeekToStart,
};

// X key symbols (the values GDK reports) of the keys without a printable character.
constexpr unsigned PLAY_KEY_ESCAPE = 0xff1b;
constexpr unsigned PLAY_KEY_HOME = 0xff50;
constexpr unsigned PLAY_KEY_LEFT = 0xff51;
constexpr unsigned PLAY_KEY_RIGHT = 0xff53;
constexpr unsigned PLAY_KEY_PAGE_UP = 0xff55;
constexpr unsigned PLAY_KEY_PAGE_DOWN = 0xff56;

// The action of a key press by its key value (a printable key is its character).
PlayKeyAction ActionForKey(unsigned keyValue);
