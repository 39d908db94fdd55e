// The settings file format: lookups over arbitrary content, and writes through the real store whose
// values must read back as stored.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "settings/NamedSettings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStore.h"

namespace {

// The names every lookup is tried with; the input also picks one of them for the write through the
// store.
const std::string_view kNames[] = {
    kPlayNameValue, kPlayUrlValue,     kPrevUrlValue,      kPlayerIdValue, kPlayerKeyIdValue,
    kParserIdValue, kParserKeyIdValue, kImageCounterValue, kEulaValue,     kInstallationIdValue};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = FuzzProgramFolder();
    FuzzedDataProvider input(data, size);
    std::string content = input.ConsumeRandomLengthString(8192);
    // The index is drawn within the array's bounds, so any input lands on one of the names.
    std::string_view name = kNames[input.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    std::string value = input.ConsumeRandomLengthString(2048);
    uint32_t number = input.ConsumeIntegral<uint32_t>();

    for (std::string_view each : kNames) {
        SettingsRecord record = FindSettingsRecord(content, each);
        if (record.status == SettingsLookup::Found) {
            // A found record's value range is ordered and leaves at least four bytes of the
            // content after its end.
            Check(record.valueBegin <= record.valueEnd && record.valueEnd + 4 <= content.size());
            (void)ParseSettingsNumber(SettingsValueText(content, record));
        }
    }
    (void)ParseSettingsNumber(content);

    // The content becomes the settings file before the store is made, so the store reads these
    // arbitrary bytes.
    WriteFuzzFile(folder + "playlists/db", content);
    SettingsStore store;
    // Judged from the content before the write: while the record is corrupted, the write must not
    // change what is read back.
    bool corrupted = FindSettingsRecord(content, name).status == SettingsLookup::Corrupted;
    std::string before = store.ReadValue(name);
    store.WriteValue(name, value);
    std::string after = store.ReadValue(name);
    if (corrupted) {
        Check(after == before);
    } else {
        std::string_view stored = StorableSettingsText(value);
        // What reads back is the storable form of the value cut at its first NUL byte; a storable
        // text "ab\0c" reads back as "ab".
        Check(after == std::string(stored.substr(0, stored.find('\0'))));
        store.WriteNumber(name, number);
        // Any 32-bit number must survive the round trip unchanged.
        Check(static_cast<uint32_t>(store.ReadNumber(name)) == number);
    }
    return 0;
}
