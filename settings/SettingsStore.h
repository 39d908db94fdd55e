// The settings store: the program's small persistent values in the settings file "playlists/db" of
// the program folder, and the program's data paths. Nothing is cached: every read and write goes to
// the file, so a value written by one process is seen by the other at its next read. Used on the
// main thread of each process; the two processes never write at the same moment (hand-over order).
//
// Texts are UTF-8 and stored in the file as they are. Failures the user must see are shown with
// ShowMessageBox (caption "Zy"): "Corrupted registry!!!" when a name is found without its record's
// end, and the out-of-memory message. A missing file or name reads as absent without a message; a
// write that cannot be done is lost without a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/crtdbg.h"
#include "settings/QLRegistry.h"

class SettingsStore : public TrackedObject {
  public:
    SettingsStore();
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Data paths: the program folder (ending in '/') followed by a fixed relative part.
    static std::string ProgramFolder();
    static std::string PlaylistsFolder();   // "playlists/"
    static std::string SettingsFilePath();  // "playlists/db"
    static std::string ServerListPath();    // "playlists/idx"
    static std::string ImagesFolder();      // "images/"
    static std::string TuningFilePath();    // "config.db"

    // The stored value, or the empty text when it is absent (or its record is cut off).
    std::string ReadValue(std::string_view name) const;
    // Replaces the value in place, keeping every other byte of the file, or appends a new record.
    // Name and value are stored up to a zero byte or "#$#$" in them and cut to 1,023 bytes.
    void WriteValue(std::string_view name, std::string_view value);
    // The value parsed as a decimal number (its low 32 bits), or -1 when absent or empty.
    int32_t ReadNumber(std::string_view name) const;
    // Stores the number as unsigned decimal text.
    void WriteNumber(std::string_view name, uint32_t value);

    // Named settings. A value counts as present when ReadNumber of its name is not -1 (also for
    // texts).
    std::string GetPlayName() const;  // default "Unlimited videos!!! Watch What You Want..."
    void SetPlayName(std::string_view name);
    std::string GetPlayUrl() const;  // default empty
    void SetPlayUrl(std::string_view url);
    // The page history a menu process leaves for the next one (PageHistory's text): read once,
    // then cleared, like the page to return to.
    std::string TakePageHistory();
    void SetPageHistory(std::string_view history);
    int32_t GetPlayerId() const;  // player process id; -1 when absent
    void SetPlayerId(uint32_t id);
    int32_t GetPlayerKeyId() const;  // player main window id; -1 when absent or 0
    void SetPlayerKeyId(uint32_t window);
    void SetParserId(uint32_t id);   // menu process id (never read back)
    int32_t GetParserKeyId() const;  // menu main window id; -1 when absent or 0
    void SetParserKeyId(uint32_t window);
    // Hands out the next thumbnail number: 101 on a fresh installation, then one more each call.
    uint32_t NextImageNumber();
    bool IsEulaAccepted() const;
    void SetEulaAccepted();
    // The installation identifier "%u_%u_%u_%u", made and stored on first use, then read back.
    std::string GetInstallationId(uint32_t window);

  private:
    bool IsPresent(std::string_view name) const;

    CQLRegistry applicationKey_;
    CQLRegistry shellFoldersKey_;
};
