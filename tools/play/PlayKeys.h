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
};

// X key symbols (the values GDK reports) of the keys without a printable character.
constexpr unsigned PLAY_KEY_ESCAPE = 0xff1b;

// The action of a key press by its key value (a printable key is its character).
PlayKeyAction ActionForKey(unsigned keyValue);
