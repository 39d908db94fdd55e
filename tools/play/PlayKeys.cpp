#include "tools/play/PlayKeys.h"

PlayKeyAction ActionForKey(unsigned keyValue) {
    switch (keyValue) {
        case ' ':
            return PlayKeyAction::TogglePause;
        case 'q':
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
        default:
            return PlayKeyAction::None;
    }
}
