// The settings file format: a byte string of records, each the name, the value and "#$#$", with
// nothing else. Lookups are byte searches over the whole content, so a name that occurs inside an
// earlier value is found there. These functions work on content in memory; SettingsStore does the
// file access around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kSettingsSeparator = "#$#$";
// Names and values are at most this many bytes.
inline constexpr std::size_t kSettingsTextLimit = 1023;

enum class SettingsLookup {
    Found,
    Absent,     // the name does not occur
    Corrupted,  // the name occurs but no "#$#$" follows it
};

struct SettingsRecord {
    SettingsLookup status = SettingsLookup::Absent;
    std::size_t valueBegin = 0;  // the value is content[valueBegin, valueEnd) when Found
    std::size_t valueEnd = 0;
};

// Finds the first occurrence of `name` and the first separator behind it. An empty name is Absent.
SettingsRecord FindSettingsRecord(std::string_view content, std::string_view name);

// The value of a found record as it reads back: the bytes up to the first zero byte, if any.
std::string SettingsValueText(std::string_view content, const SettingsRecord& record);

// A name or value as it can be stored: up to its first zero byte, before its first "#$#$" (which
// would end the record early and leave the rest as stray bytes in the file), at most
// kSettingsTextLimit bytes.
std::string_view StorableSettingsText(std::string_view text);

// Parses like the C library's decimal conversion (leading blanks, an optional sign, digits up to
// the first non-digit; no digits gives 0) and keeps the low 32 bits, so a number written as
// unsigned comes back with the same bits. Empty text gives -1, the absent value.
int32_t ParseSettingsNumber(std::string_view text);
