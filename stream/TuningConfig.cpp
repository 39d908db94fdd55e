/*
 * Holds the built-in tuning defaults and the tables that map each config.db key name to its field
 * through a member pointer, so formatting and parsing walk the same lists. ApplyTuningText first
 * finds the last two ';' in the text. It then cuts the text into at most TUNING_MAX_ENTRIES key
 * and value copies in a fixed table. Only after that does it match each entry against both key
 * tables and parse its value with ParseDecimal, so a later entry overwrites an earlier one.
 */
#include "stream/TuningConfig.h"

#include <cstring>

namespace {

// Designated initializers must follow the declaration order of TuningConfig; a field left out here
// would be zero.
constexpr TuningConfig kDefaults = {
    .LOOP_TCP_NO_OF_TIMES = 3,
    .USE_TCP_BASED = 1,
    .MAINFRAME_THREAD_PRIORITY = 2,
    .PLAYER_THREAD_SLEEP_TIME = 0,
    .ENABLE_TIMEOUT_OPTION = 0,
    .CONNECTION_OPEN_TIMEOUT = 5000,
    .CONNECTION_SEND_TIMEOUT = 5000,
    .CONNECTION_READ_TIMEOUT = 5000,
    .ENABLE_SKIP_BLITTING_FRAMES = 0,
    // A desktop draws every frame; a service's tuning file can still thin them out.
    .SKIP_NO_OF_FRAMES = 1,
    .TRIGGER_INTERNET_READ_THREAD = 3,
    .INTERNET_BUFFER_READ_SIZE = 1024,
    .INTERNET_READ_SLEEP = 10,
    .INTERNET_READ_EVENT = 0,
    .INITIAL_PRELOAD = 512000,
    .PLAYER_BUFFER_SIZE = 5120000,
    .INTERNET_PRIORITY = 1,
    .PLAYER_PRIORITY = 0,
};

constexpr TuningExtras kExtraDefaults = {
    .ENABLE_STREAM_RESUME = 1,
    .LIVE_LATENCY_TARGET = 1000,
    .LIVE_STALL_TIMEOUT = 5000,
    .LIVE_RECONNECT_WINDOW = 60000,
};

// Pairs a key's text with its TuningConfig member, so one loop reads or writes any of the
// eighteen.
struct TuningKey {
    const char* name;
    int32_t TuningConfig::*field;
};

struct ExtraKey {
    const char* name;
    int32_t TuningExtras::*field;
};

// #name makes the key text exactly the field's name, so the two cannot drift apart.
#define QZ_TUNING_KEY(name) \
    { #name, &TuningConfig::name }
constexpr TuningKey kKeys[] = {
    QZ_TUNING_KEY(LOOP_TCP_NO_OF_TIMES),
    QZ_TUNING_KEY(USE_TCP_BASED),
    QZ_TUNING_KEY(MAINFRAME_THREAD_PRIORITY),
    QZ_TUNING_KEY(PLAYER_THREAD_SLEEP_TIME),
    QZ_TUNING_KEY(ENABLE_TIMEOUT_OPTION),
    QZ_TUNING_KEY(CONNECTION_OPEN_TIMEOUT),
    QZ_TUNING_KEY(CONNECTION_SEND_TIMEOUT),
    QZ_TUNING_KEY(CONNECTION_READ_TIMEOUT),
    QZ_TUNING_KEY(ENABLE_SKIP_BLITTING_FRAMES),
    QZ_TUNING_KEY(SKIP_NO_OF_FRAMES),
    QZ_TUNING_KEY(TRIGGER_INTERNET_READ_THREAD),
    QZ_TUNING_KEY(INTERNET_BUFFER_READ_SIZE),
    QZ_TUNING_KEY(INTERNET_READ_SLEEP),
    QZ_TUNING_KEY(INTERNET_READ_EVENT),
    QZ_TUNING_KEY(INITIAL_PRELOAD),
    QZ_TUNING_KEY(PLAYER_BUFFER_SIZE),
    QZ_TUNING_KEY(INTERNET_PRIORITY),
    QZ_TUNING_KEY(PLAYER_PRIORITY),
};
#undef QZ_TUNING_KEY

// Kept apart from kKeys, so FormatTuningText writes only the eighteen while ApplyTuningText reads
// both tables.
constexpr ExtraKey kExtraKeys[] = {
    {"ENABLE_STREAM_RESUME", &TuningExtras::ENABLE_STREAM_RESUME},
    {"LIVE_LATENCY_TARGET", &TuningExtras::LIVE_LATENCY_TARGET},
    {"LIVE_STALL_TIMEOUT", &TuningExtras::LIVE_STALL_TIMEOUT},
    {"LIVE_RECONNECT_WINDOW", &TuningExtras::LIVE_RECONNECT_WINDOW},
};

struct TuningEntry {
    // One byte past TUNING_MAX_TEXT for the terminating NUL; FindSeparator's limit guarantees that
    // a stored key or value fits.
    char key[TUNING_MAX_TEXT + 1];
    char value[TUNING_MAX_TEXT + 1];
};

// Space and the range tab, LF, VT, FF, CR: the blanks that isspace knows in the C locale.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi without its undefined overflow: the result is clamped to the 32-bit range.
int32_t ParseDecimal(const char* text) {
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        // Capped at 2^31 after each digit, so any run of digits stays within int64 and -2147483648
        // is still reachable.
        if (magnitude > int64_t(INT32_MAX) + 1) magnitude = int64_t(INT32_MAX) + 1;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // Only the positive side can pass the range: "99999999999" gives INT32_MAX, "-99999999999"
    // gives INT32_MIN.
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// The first ';' in [from, from + limit) of a text ending at `end`, or null.
const char* FindSeparator(const char* from, const char* end, std::size_t limit) {
    const std::size_t left = static_cast<std::size_t>(end - from);
    // Searches at most `limit` bytes. With limit TUNING_MAX_TEXT + 1 = 32, a key or value of up to
    // 31 characters followed by its ';' is found, while a longer one gives null and its entry is
    // dropped.
    return static_cast<const char*>(std::memchr(from, ';', left < limit ? left : limit));
}

}  // namespace

void SetTuningDefaults(Tuning& tuning) {
    tuning.values = kDefaults;
    tuning.extras = kExtraDefaults;
}

const TuningConfig& TuningDefaults() { return kDefaults; }
const TuningExtras& TuningExtrasDefaults() { return kExtraDefaults; }

std::string FormatTuningText(const TuningConfig& values) {
    std::string text;
    for (const TuningKey& key : kKeys) {
        // Example line: "PLAYER_BUFFER_SIZE;5120000;\r\n".
        text += std::string(key.name) + ";" + std::to_string(values.*key.field) + ";\r\n";
    }
    return text;
}

void ApplyTuningText(const char* text, Tuning& tuning) {
    // Null text leaves `tuning` as it is.
    if (!text) return;
    const std::size_t length = std::strlen(text);
    const char* const end = text + length;

    // An entry needs two ';' at or after its start: find where the last two begin, so that each
    // line looks no further than a key or value can reach (keeps the parse linear).
    const char* secondLast = nullptr;
    const char* last = nullptr;
    // Scans backwards and stops at the second ';' from the end, so the scan costs at most one pass
    // over the text.
    for (const char* c = end; c != text;) {
        if (*--c != ';') continue;
        if (!last) {
            last = c;
        } else {
            secondLast = c;
            break;
        }
    }

    // A fixed table on the stack: 32 entries of 64 bytes.
    TuningEntry table[TUNING_MAX_ENTRIES];
    int count = 0;
    const char* p = text;
    while (p < end && count < TUNING_MAX_ENTRIES) {
        // An entry starting after secondLast cannot find two ';'. With secondLast null, because
        // the text holds fewer than two, nothing is parsed.
        if (!secondLast || p > secondLast) break;  // fewer than two ';' remain
        const char* lineBreak = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* nextLine = lineBreak ? lineBreak + 1 : end;

        const char* keyEnd = FindSeparator(p, end, TUNING_MAX_TEXT + 1);
        const char* valueEnd =
            keyEnd ? FindSeparator(keyEnd + 1, end, TUNING_MAX_TEXT + 1) : nullptr;
        if (keyEnd && valueEnd) {
            TuningEntry& entry = table[count++];
            // Both lengths are below 32 because of FindSeparator's limit, so each copy and its NUL
            // fit the entry.
            std::memcpy(entry.key, p, keyEnd - p);
            entry.key[keyEnd - p] = '\0';
            std::memcpy(entry.value, keyEnd + 1, valueEnd - keyEnd - 1);
            entry.value[valueEnd - keyEnd - 1] = '\0';
        }
        // Goes on at the next line even when this entry's separators lay beyond it, so that next
        // line is read again as an entry of its own.
        p = nextLine;
    }

    for (int i = 0; i < count; ++i) {
        for (const TuningKey& key : kKeys) {
            if (std::strcmp(table[i].key, key.name) == 0) {
                // The value replaces the field whatever it parses to; text without digits gives 0.
                tuning.values.*key.field = ParseDecimal(table[i].value);
                break;
            }
        }
        // Checked even after a match among the eighteen; the names differ, so at most one table
        // matches.
        for (const ExtraKey& key : kExtraKeys) {
            if (std::strcmp(table[i].key, key.name) == 0) {
                tuning.extras.*key.field = ParseDecimal(table[i].value);
                break;
            }
        }
    }
}
