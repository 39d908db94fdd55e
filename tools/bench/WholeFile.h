// The whole-file measurement: one local FLV demultiplexed, its video decoded, converted and scaled
// to the player's 240x180 area and its audio decoded and resampled to 24000 Hz mono, as fast as
// possible on one thread through the engine's own classes. Prints {"cpu_s_per_media_s": X,
// "media_s": M}.
#pragma once

// 0 on success, non-zero when the file cannot be played.
int RunWholeFile(const char* path);
