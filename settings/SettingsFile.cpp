/*
 * Finds and prepares settings records in memory, with no file access. SettingsStore reads the
 * file, locates a record with FindSettingsRecord, and writes names and values after
 * StorableSettingsText has cut them.
 */
#include "settings/SettingsFile.h"

#include "settings/DataFile.h"

SettingsRecord FindSettingsRecord(std::string_view content, std::string_view name) {
    SettingsRecord record;
    if (name.empty()) return record;
    std::size_t at = content.find(name);
    if (at == std::string_view::npos) return record;
    std::size_t begin = at + name.size();
    // The value runs from the end of the name to the first separator after it, so a value can
    // never contain "#$#$".
    std::size_t separator = content.find(kSettingsSeparator, begin);
    if (separator == std::string_view::npos) {
        record.status = SettingsLookup::Corrupted;
        return record;
    }
    record.status = SettingsLookup::Found;
    record.valueBegin = begin;
    record.valueEnd = separator;
    return record;
}

std::string SettingsValueText(std::string_view content, const SettingsRecord& record) {
    if (record.status != SettingsLookup::Found) return {};
    std::string_view value = content.substr(record.valueBegin, record.valueEnd - record.valueBegin);
    return std::string(value.substr(0, value.find('\0')));
}

std::string_view StorableSettingsText(std::string_view text) {
    text = CutToByteLimit(text.substr(0, text.find('\0')), kSettingsTextLimit);
    // Up to where the record's separator would first be found: this also drops a final "#$", which
    // would join the separator behind it into an earlier one.
    std::string record(text);
    record += kSettingsSeparator;
    // For example, "ab#$" gives the record "ab#$#$#$", whose first "#$#$" starts at 2, so only
    // "ab" is kept.
    return text.substr(0, record.find(kSettingsSeparator));
}

int32_t ParseSettingsNumber(std::string_view text) {
    if (text.empty()) return -1;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;  // arithmetic modulo 2^32: the low 32 bits of the written number
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    // For example, "-5" first gives 5, and then 0 - 5 = 4294967291, whose bits read back as -5.
    // "3000000000" keeps its bits and reads back as -1294967296.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}
