// The whole-file measurement: one local FLV demultiplexed and decoded as fast as possible through
// the engine's own classes: classic video converted and scaled to the player's 240x180 area and MP3
// resampled to 24000 Hz mono on one thread; the newer codecs through libavcodec (its frame threads)
// with every picture converted to 32-bit pixels at its own size and the sound to 16-bit stereo.
// Prints {"cpu_s_per_media_s": X, "media_s": M}.
#pragma once

// 0 on success, non-zero when the file cannot be played.
int RunWholeFile(const char* path);
