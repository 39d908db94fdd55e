// The eighteen tuning values and this program's extras. A value type: the application loads the
// tuning in force once at start-up and hands it on: by reference to its page downloads, as a copy
// to the server list and to each playback as it starts.
#pragma once

#include <cstdint>
#include <string>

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

// Values of this program beyond the eighteen. config.db sets them with the same KEY;VALUE; lines; a
// file without them keeps the defaults, and a reader that knows only the eighteen ignores them.
struct TuningExtras {
    // Nonzero (the default): a stream whose connection drops or stalls before its announced end is
    // asked for the rest with Range requests; 0: it ends there.
    int32_t ENABLE_STREAM_RESUME;
    // A live stream's delay behind its newest tag, in ms, that playback keeps to (a drop to the
    // newest key frame once it grows half a second past it).
    int32_t LIVE_LATENCY_TARGET;
    // A live connection that sends no byte for this many ms is taken for ended.
    int32_t LIVE_STALL_TIMEOUT;
    // How long, in ms, an ended live stream is tried again before it counts as over.
    int32_t LIVE_RECONNECT_WINDOW;
};

// The built-in defaults.
const TuningConfig& TuningDefaults();
const TuningExtras& TuningExtrasDefaults();

// One set of tuning values: the eighteen and the extras. Made with the built-in defaults.
struct Tuning {
    TuningConfig values = TuningDefaults();
    TuningExtras extras = TuningExtrasDefaults();
};

// Limits of the entry table of ApplyTuningText.
constexpr int TUNING_MAX_ENTRIES = 32;
constexpr int TUNING_MAX_TEXT = 31;  // characters of a key or a value

// Stores all eighteen defaults and those of the extras in `tuning`.
void SetTuningDefaults(Tuning& tuning);
// `values` as config.db text: one "KEY;VALUE;" line (CR LF) per key of the eighteen, in table
// order.
std::string FormatTuningText(const TuningConfig& values);

// Parses config.db text (NUL-terminated, 8-bit) and stores the values of the entries it finds (the
// eighteen and the extras) in `tuning`; the others keep their values.
// Each line holds KEY;VALUE; (anything after the second ';' is ignored). A line ends at its first
// LF (a CR before it belongs to the line break); the last line is taken even without a line break.
// The search for the two ';' is not limited to the line: a line without them runs into the next one
// and gives a key that matches nothing; when fewer than two ';' remain, parsing ends. Keys are
// compared exactly (case-sensitive); unknown keys are ignored; a later entry wins. Values are read
// like atoi (leading blanks, optional sign, digits up to the first non-digit, none gives 0),
// clamped to the 32-bit range. Not range-checked otherwise.
// Limits: an entry whose key or value is longer than TUNING_MAX_TEXT characters is ignored (not
// truncated, so a cut number never replaces a default); after TUNING_MAX_ENTRIES entries have been
// taken the rest of the text is ignored.
void ApplyTuningText(const char* text, Tuning& tuning);
