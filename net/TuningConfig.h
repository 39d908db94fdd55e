// The eighteen tuning values. Written once on the main thread before the download and playback
// threads exist; read without locks afterwards.
#pragma once

#include <cstdint>

struct TuningConfig {
    int32_t LOOP_TCP_NO_OF_TIMES;
    int32_t USE_TCP_BASED;
    int32_t MAINFRAME_THREAD_PRIORITY;
    int32_t PLAYER_THREAD_SLEEP_TIME;
    int32_t ENABLE_TIMEOUT_OPTION;
    int32_t CONNECTION_OPEN_TIMEOUT;
    int32_t CONNECTION_SEND_TIMEOUT;
    int32_t CONNECTION_READ_TIMEOUT;
    int32_t ENABLE_SKIP_BLITTING_FRAMES;
    int32_t SKIP_NO_OF_FRAMES;
    int32_t TRIGGER_INTERNET_READ_THREAD;
    int32_t INTERNET_BUFFER_READ_SIZE;
    int32_t INTERNET_READ_SLEEP;
    int32_t INTERNET_READ_EVENT;
    int32_t INITIAL_PRELOAD;
    int32_t PLAYER_BUFFER_SIZE;
    int32_t INTERNET_PRIORITY;
    int32_t PLAYER_PRIORITY;
};

extern TuningConfig g_tuning;

// Stores all eighteen defaults.
void SetTuningDefaults();
// Parses config.db text (NUL-terminated, 8-bit) and stores the values of the entries it finds.
void ApplyTuningText(const char* text);
