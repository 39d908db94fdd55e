// The volume level the indicator shows and how the volume keys move it.
#pragma once

#include <cstdint>

// Keys as the shell names them.
constexpr uint32_t KEY_CURSOR_UP = 0x26;
constexpr uint32_t KEY_CURSOR_DOWN = 0x28;
constexpr uint32_t KEY_VOLUME_UP = 0x75;
constexpr uint32_t KEY_VOLUME_DOWN = 0x76;
constexpr int VOLUME_STEP_PERCENT = 25;

enum class KeyKind { Other, Up, Down };
KeyKind ClassifyKey(uint32_t key);
inline bool IsVolumeKey(uint32_t key) { return key == KEY_VOLUME_UP || key == KEY_VOLUME_DOWN; }

// The level after one step (25) up or down, kept within 0..100; the idle level 333 (no playback
// yet) counts as above 100.
float StepVolume(float percent, bool up);
// The indicator picture for a level: 0 to 4 for 0, 25, 50, 75, 100 percent (whole part); -1 for
// any other level (nothing is drawn).
int VolumePictureIndex(float percent);
