/*
 * Maps a key value, a printable character or one of the X key symbols defined in PlayKeys.h, to
 * the window action it triggers; any other value gives None.
 */
#include "tools/play/PlayKeys.h"

PlayKeyAction ActionForKey(unsigned keyValue) {
    switch (keyValue) {
        case ' ':
            return PlayKeyAction::TogglePause;
        case 'q':
        // Escape shares Quit with 'q'; an uppercase letter is a different value and falls to None.
        case PLAY_KEY_ESCAPE:
            return PlayKeyAction::Quit;
        case 'f':
            return PlayKeyAction::ToggleFullScreen;
        case '9':
            return PlayKeyAction::VolumeDown;
        case '0':
            return PlayKeyAction::VolumeUp;
        case 'm':
            return PlayKeyAction::ToggleMute;
        case PLAY_KEY_LEFT:
            return PlayKeyAction::SeekBack10;
        case PLAY_KEY_RIGHT:
            return PlayKeyAction::SeekForward10;
        case PLAY_KEY_PAGE_DOWN:
            return PlayKeyAction::SeekBack60;
        case PLAY_KEY_PAGE_UP:
            return PlayKeyAction::SeekForward60;
        case PLAY_KEY_HOME:
            return PlayKeyAction::SeekToStart;
        default:
            return PlayKeyAction::None;
    }
}
