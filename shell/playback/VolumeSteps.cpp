/*
 * Maps raw key codes to volume directions and steps a level by 25 within 0..100.
 */
#include "shell/playback/VolumeSteps.h"

KeyKind ClassifyKey(uint32_t key) {
    if (key == KEY_CURSOR_UP || key == KEY_VOLUME_UP) return KeyKind::Up;
    if (key == KEY_CURSOR_DOWN || key == KEY_VOLUME_DOWN) return KeyKind::Down;
    return KeyKind::Other;
}

float StepVolume(float percent, bool up) {
    // From the idle 333, down gives 308, which lands on 100.
    float next = percent + (up ? VOLUME_STEP_PERCENT : -VOLUME_STEP_PERCENT);
    if (next > 100.0f)
        next = 100.0f;
    else if (next < 0.0f)
        next = 0.0f;
    return next;
}

int VolumePictureIndex(float percent) {
    // Cut to the whole part: 74.9 reads as 74 and draws nothing; 75.4 reads as 75.
    const int whole = static_cast<int>(percent);
    switch (whole) {
        case 0:
            return 0;
        case 25:
            return 1;
        case 50:
            return 2;
        case 75:
            return 3;
        case 100:
            return 4;
        default:
            return -1;
    }
}
