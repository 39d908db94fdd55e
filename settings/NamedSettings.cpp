// The named settings: accessors of SettingsStore over the values of NamedSettings.h.
#include "settings/NamedSettings.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/Thread.h"
#include "platform/Tick.h"
#include "settings/SettingsStore.h"

// Empty and absent values both read as -1. A text that starts with a letter parses as 0 and so
// counts as present: a stored play name made of letters is present, an empty one is not.
bool SettingsStore::IsPresent(std::string_view name) const { return ReadNumber(name) != -1; }

std::string SettingsStore::GetPlayName() const {
    if (!IsPresent(kPlayNameValue)) return std::string(kDefaultPlayName);
    return ReadValue(kPlayNameValue);
}

void SettingsStore::SetPlayName(std::string_view name) { WriteValue(kPlayNameValue, name); }

std::string SettingsStore::GetPlayUrl() const {
    if (!IsPresent(kPlayUrlValue)) return {};
    return ReadValue(kPlayUrlValue);
}

void SettingsStore::SetPlayUrl(std::string_view url) { WriteValue(kPlayUrlValue, url); }

std::string SettingsStore::TakePageHistory() {
    if (!IsPresent(kPageHistoryValue)) return {};
    std::string history = ReadValue(kPageHistoryValue);
    // The history is cleared only when there was something to take, so an empty history does not
    // rewrite the file.
    if (!history.empty()) WriteValue(kPageHistoryValue, "");
    return history;
}

void SettingsStore::SetPageHistory(std::string_view history) {
    WriteValue(kPageHistoryValue, history);
}

int32_t SettingsStore::GetPlayerId() const { return ReadNumber(kPlayerIdValue); }

void SettingsStore::SetPlayerId(uint32_t id) { WriteNumber(kPlayerIdValue, id); }

int32_t SettingsStore::GetPlayerKeyId() const {
    // A quitting process stores 0 here, so 0 reads as -1, the same as an absent value.
    int32_t window = ReadNumber(kPlayerKeyIdValue);
    return window == 0 ? -1 : window;
}

void SettingsStore::SetPlayerKeyId(uint32_t window) { WriteNumber(kPlayerKeyIdValue, window); }

void SettingsStore::SetParserId(uint32_t id) { WriteNumber(kParserIdValue, id); }

int32_t SettingsStore::GetParserKeyId() const {
    int32_t window = ReadNumber(kParserKeyIdValue);
    return window == 0 ? -1 : window;
}

void SettingsStore::SetParserKeyId(uint32_t window) { WriteNumber(kParserKeyIdValue, window); }

uint32_t SettingsStore::NextImageNumber() {
    int32_t last = ReadNumber(kImageCounterValue);
    // An absent counter gives 101, and a stored 101 gives 102. The number is written back before
    // it is returned, so it is used up even if the caller fails later.
    uint32_t next = last == -1 ? kFirstImageNumber : static_cast<uint32_t>(last) + 1u;
    WriteNumber(kImageCounterValue, next);
    return next;
}

bool SettingsStore::IsEulaAccepted() const { return ReadNumber(kEulaValue) == kEulaAcceptedNumber; }

void SettingsStore::SetEulaAccepted() { WriteNumber(kEulaValue, kEulaAcceptedNumber); }

std::string SettingsStore::GetInstallationId(uint32_t window) {
    // The identifier is made only once; later calls return the stored text and ignore window.
    if (IsPresent(kInstallationIdValue)) return ReadValue(kInstallationIdValue);

    // Four numbers that two installations are unlikely to share: the thread, the wall clock's
    // microseconds mixed with the window, the tick count, and a random number from the system.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t micros =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    uint32_t random = 0;
    // With GRND_NONBLOCK, getrandom fails instead of waiting when the system's random pool is not
    // ready; rand mixed with bits of the clock is used then.
    if (getrandom(&random, sizeof(random), GRND_NONBLOCK) != sizeof(random)) {
        random = static_cast<uint32_t>(std::rand()) ^ static_cast<uint32_t>(micros >> 20);
    }
    char id[64];
    // Each part is printed as unsigned decimal, so the identifier is at most four ten-digit
    // numbers and three underscores: 43 bytes, which fits the 64-byte buffer.
    std::snprintf(id, sizeof(id), "%u_%u_%u_%u", static_cast<unsigned>(CurrentThreadId()),
                  static_cast<unsigned>(static_cast<uint32_t>(micros) ^ window),
                  static_cast<unsigned>(GetTickCountMs()), static_cast<unsigned>(random));
    WriteValue(kInstallationIdValue, id);
    return id;
}
