// Audio/video sync measurement: test files with a white flash and a beep at the same instant every
// 2 s, and finders for the flashes in a frame dump and the beeps in captured PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The media rows of the sync test. Flashes are one picture long, on black; beeps are 100 ms of a
// 1 kHz sine in silence. Both start at SyncMarkSeconds().
struct SyncMediaRow {
    const char* name;   // file name under the test-media folder
    const char* video;  // "flv1" or "h264 (B-frames)"
    const char* audio;  // "mp3" or "aac"
    int fps;
    int sampleRate;
};
const std::vector<SyncMediaRow>& SyncMediaRows();

// The instants of the marks in the sync files, in seconds: 1, 3, 5, 7, 9 (10-second files; the
// marks stay clear of the start and the end).
const std::vector<double>& SyncMarkSeconds();

// The path of the row's FLV (made once). Empty if ffmpeg failed.
std::string MakeSyncMedia(const SyncMediaRow& row);

// A drawn picture: when it was written (seconds on any clock) and its mean brightness (0..255).
struct TimedPicture {
    double seconds = 0;
    double meanLuma = 0;
};

// The PPM frames of a --video=frames:DIR run in name order, each timed by its file's modification
// time (the frame writer writes a picture when it is drawn) on the realtime clock.
std::vector<TimedPicture> ReadFrameDump(const std::string& folder);

// Times of the pictures whose brightness rises above `threshold` after one that was not above.
std::vector<double> FlashTimes(const std::vector<TimedPicture>& pictures, double threshold = 128);

// The first sample frames (indices into interleaved 16-bit PCM of `channels`) whose magnitude
// exceeds `threshold` after at least `quietSeconds` below it: the onsets of beeps in silence.
std::vector<size_t> BeepOnsets(const int16_t* pcm, size_t frames, int channels, int sampleRate,
                               int threshold = 4000, double quietSeconds = 0.5);

// Captured PCM arriving in pieces, each stamped with the time it arrived (e.g. reads from a FIFO
// that SDL's disk driver writes to).
struct TimedPcmChunk {
    double seconds = 0;            // arrival of the chunk's first sample
    std::vector<int16_t> samples;  // interleaved
};

// Beep onset times over the chunks: the arrival of the chunk holding the onset plus the onset's
// offset within it at `sampleRate`.
std::vector<double> BeepTimes(const std::vector<TimedPcmChunk>& chunks, int channels,
                              int sampleRate, int threshold = 4000, double quietSeconds = 0.5);

// For each flash, flash time minus the nearest beep time (positive: picture late). Empty if
// either list is empty.
std::vector<double> SyncOffsets(const std::vector<double>& flashes,
                                const std::vector<double>& beeps);
