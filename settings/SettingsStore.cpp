/*
 * Reads and writes single named values of the settings file. Each call loads the whole file and
 * finds the record with the SettingsFile functions. A write builds the new content from slices of
 * the old content and replaces the file in one step. Running out of memory and a name without its
 * record's end are reported in a message box; every other failure gives an empty value or leaves
 * the file as it was.
 */
#include "settings/SettingsStore.h"

#include "platform/MessageBox.h"
#include "settings/DataFile.h"
#include "settings/ProgramFolder.h"
#include "settings/SettingsFile.h"

namespace {

constexpr const char* kCaption = "Zy";
constexpr const char* kNoMemoryMessage =
    "Not enough memory!!! Please quit other running applications and continue";
constexpr const char* kCorruptedMessage = "Corrupted registry!!!";

}  // namespace

// CQLRegistry's constructor ignores these arguments, so building the store opens nothing.
SettingsStore::SettingsStore()
    : applicationKey_(CQLRegistry::Root::LocalMachine, "Software\\Qelo Media, Inc\\QeloZy",
                      CQLRegistry::Mode::Create),
      shellFoldersKey_(CQLRegistry::Root::CurrentUser,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       CQLRegistry::Mode::Open) {}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::ProgramFolder() { return ::ProgramFolder(); }
std::string SettingsStore::PlaylistsFolder() { return ::ProgramFolder() + "playlists/"; }
std::string SettingsStore::SettingsFilePath() { return ::ProgramFolder() + "playlists/db"; }
std::string SettingsStore::ServerListPath() { return ::ProgramFolder() + "playlists/" + "idx"; }
std::string SettingsStore::ImagesFolder() { return ::ProgramFolder() + "images/"; }
std::string SettingsStore::TuningFilePath() { return ::ProgramFolder() + "config.db"; }

std::string SettingsStore::ReadValue(std::string_view name) const {
    // The name is cut the same way WriteValue cuts it, so a long name finds the record it was
    // written under.
    std::string_view key = StorableSettingsText(name);
    FileBytes content;
    switch (ReadWholeFile(SettingsFilePath(), content)) {
        case FileReadResult::Ok:
            break;
        case FileReadResult::NoMemory:
            ShowMessageBox(kNoMemoryMessage, kCaption);
            return {};
        default:
            return {};
    }
    SettingsRecord record = FindSettingsRecord(content.view(), key);
    if (record.status == SettingsLookup::Corrupted) {
        ShowMessageBox(kCorruptedMessage, kCaption);
        return {};
    }
    return SettingsValueText(content.view(), record);
}

void SettingsStore::WriteValue(std::string_view name, std::string_view value) {
    std::string_view key = StorableSettingsText(name);
    std::string_view text = StorableSettingsText(value);
    // A name that is empty after cutting, such as one that starts with a zero byte, is not written
    // at all.
    if (key.empty()) return;
    std::string path = SettingsFilePath();
    FileBytes content;
    switch (ReadWholeFile(path, content)) {
        case FileReadResult::Ok:
        case FileReadResult::Missing:  // the first write creates the file
            break;
        case FileReadResult::NoMemory:
            ShowMessageBox(kNoMemoryMessage, kCaption);
            return;
        case FileReadResult::Failed:  // never replace a file whose content is unknown
            return;
    }
    std::string_view old = content.view();
    SettingsRecord record = FindSettingsRecord(old, key);
    switch (record.status) {
        case SettingsLookup::Corrupted:
            ShowMessageBox(kCorruptedMessage, kCaption);
            return;
        case SettingsLookup::Absent:
            (void)ReplaceFileContents(path, {old, key, text, kSettingsSeparator});
            return;
        case SettingsLookup::Found:
            (void)ReplaceFileContents(
                path, {old.substr(0, record.valueBegin), text, old.substr(record.valueEnd)});
            return;
    }
}

int32_t SettingsStore::ReadNumber(std::string_view name) const {
    return ParseSettingsNumber(ReadValue(name));
}

// The number is written unsigned, so a value above 2^31 reads back negative through ReadNumber.
void SettingsStore::WriteNumber(std::string_view name, uint32_t value) {
    WriteValue(name, std::to_string(value));
}
