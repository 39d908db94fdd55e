/*
 * Tests the settings store inside a temporary program folder, where records live in
 * "playlists/db", each as its name, its value and the separator "#$#$", kept in the order they
 * were first written. Each test gets a fresh store, and TakeMessages returns the message boxes
 * shown since the last call. Reads fall back to defaults and never create the file. A write
 * rewrites the file but leaves every other record where it was, and is dropped when the folder is
 * gone or the file cannot be read. Number reads parse leading digits modulo 32 bits, and named
 * getters treat a stored -1 as absent.
 */
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "settings/NamedSettings.h"
#include "support/TempProgramFolder.h"

namespace {

// Db() is the settings file under the temporary playlists folder; each test starts with its own
// store.
class SettingsStoreTest : public TempProgramFolder {
  protected:
    std::string Db() const { return Playlists() + "db"; }
    SettingsStore store;
};

// The only message a cut record raises, compared whole against TakeMessages.
const std::vector<std::string> kCorrupted = {"Zy: Corrupted registry!!!"};

TEST_F(SettingsStoreTest, FreshInstallationReadsDefaultsWithoutMessages) {
    EXPECT_EQ(store.ReadValue("QeloPlayURL"), "");
    EXPECT_EQ(store.ReadNumber("QeloPlayerID"), -1);
    EXPECT_EQ(store.GetPlayName(), "Unlimited videos!!! Watch What You Want...");
    EXPECT_EQ(store.GetPlayUrl(), "");
    EXPECT_EQ(store.GetPlayerId(), -1);
    EXPECT_EQ(store.GetPlayerKeyId(), -1);
    EXPECT_EQ(store.GetParserKeyId(), -1);
    EXPECT_FALSE(store.IsEulaAccepted());
    EXPECT_FALSE(Exists(Db()));  // reading never creates the file
    EXPECT_TRUE(TakeMessages().empty());

    // With no stored image number the first one handed out is 101, and handing it out stores it,
    // which creates the file.
    EXPECT_EQ(store.NextImageNumber(), 101u);
    EXPECT_EQ(ReadFile(Db()),
              "QeloImgResource101#$#$");  // the first write holds exactly one record
    EXPECT_EQ(store.NextImageNumber(), 102u);
    store.SetEulaAccepted();
    EXPECT_TRUE(store.IsEulaAccepted());
    // The image record is rewritten in place with 102, and the EULA record goes after it rather
    // than before.
    EXPECT_EQ(ReadFile(Db()), "QeloImgResource102#$#$EulaAgreement3#$#$");
    // Only the settings file is in the folder: no temporary file is left behind.
    EXPECT_EQ(FileNames(Playlists()), std::vector<std::string>{"db"});
    EXPECT_TRUE(TakeMessages().empty());
}

// Values grow, shrink and become empty in the middle of the file, and the records after them only
// move; they never change order.
TEST_F(SettingsStoreTest, ReplacingAValueKeepsEveryOtherRecordInPlace) {
    store.SetPlayName("first video");
    store.SetPlayUrl("vid=1");
    store.SetPlayerId(4242);
    const std::string before =
        "QeloPlayNamefirst video#$#$QeloPlayURLvid=1#$#$QeloPlayerID4242#$#$";
    ASSERT_EQ(ReadFile(Db()), before);

    store.SetPlayUrl("a much longer link than the one before it");
    EXPECT_EQ(ReadFile(Db()),
              "QeloPlayNamefirst video#$#$QeloPlayURLa much longer link than the one before "
              "it#$#$QeloPlayerID4242#$#$");
    store.SetPlayUrl("v");
    EXPECT_EQ(ReadFile(Db()), "QeloPlayNamefirst video#$#$QeloPlayURLv#$#$QeloPlayerID4242#$#$");
    store.SetPlayUrl("");
    EXPECT_EQ(ReadFile(Db()), "QeloPlayNamefirst video#$#$QeloPlayURL#$#$QeloPlayerID4242#$#$");
    store.SetPlayerId(7);
    store.SetPlayName("x");
    EXPECT_EQ(ReadFile(Db()), "QeloPlayNamex#$#$QeloPlayURL#$#$QeloPlayerID7#$#$");
    EXPECT_TRUE(TakeMessages().empty());
}

// The last record has no separator, so reading that name gives the corruption message, and writing
// it is refused with the same message.
TEST_F(SettingsStoreTest, RecordCutOffReportsCorruptionForThatNameOnly) {
    const std::string cut = "QeloPlayURLvid=9#$#$EulaAgreement3#$#$QeloPlayNameHalf a na";
    WriteFile(Db(), cut);

    EXPECT_EQ(store.ReadValue("QeloPlayName"), "");
    EXPECT_EQ(TakeMessages(), kCorrupted);
    store.SetPlayName("new name");
    EXPECT_EQ(TakeMessages(), kCorrupted);
    EXPECT_EQ(ReadFile(Db()), cut);  // the write is refused, the file unchanged
    EXPECT_EQ(store.GetPlayName(), "Unlimited videos!!! Watch What You Want...");  // absent
    TakeMessages();

    // Other names stay readable and writable, the cut record stays as it was.
    EXPECT_EQ(store.GetPlayUrl(), "vid=9");
    EXPECT_TRUE(store.IsEulaAccepted());
    store.SetPlayUrl("vid=10");
    EXPECT_EQ(store.GetPlayUrl(), "vid=10");
    EXPECT_TRUE(TakeMessages().empty());
    store.SetPlayerKeyId(77);
    EXPECT_EQ(store.GetPlayerKeyId(), 77);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(Db()),
              "QeloPlayURLvid=10#$#$EulaAgreement3#$#$QeloPlayNameHalf a naQeloPlayerKeyID77#$#$");
    // Now the cut name finds a separator again (behind the appended record), as a byte search does.
}

// Text is read the way strtoul reads it: leading blanks are skipped, a sign is taken, reading
// stops at the first non-digit, and the result wraps to 32 bits, so "2147483648" comes back as
// INT32_MIN and 2^32 as 0.
TEST_F(SettingsStoreTest, NumbersReadBackWithTheirStoredBits) {
    struct Case {
        const char* text;
        int32_t number;
    } cases[] = {
        {"-1", -1},
        {"0", 0},
        {"abc", 0},
        {"17", 17},
        {" \t42x", 42},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
    };
    for (const Case& c : cases) {
        store.WriteValue("Number", c.text);
        EXPECT_EQ(store.ReadNumber("Number"), c.number) << c.text;
    }
    // An empty value is the one text here that reads as -1, the absent result, rather than as a
    // parsed 0.
    store.WriteValue("Number", "");
    EXPECT_EQ(store.ReadNumber("Number"), -1);

    // WriteNumber stores the unsigned decimal text, so casting ReadNumber back to uint32_t
    // recovers the bits, including those above INT32_MAX.
    for (uint32_t bits : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFEu}) {
        store.WriteNumber("Number", bits);
        EXPECT_EQ(static_cast<uint32_t>(store.ReadNumber("Number")), bits);
        EXPECT_EQ(store.ReadValue("Number"), std::to_string(bits));
    }
}

TEST_F(SettingsStoreTest, NamedSettingsFollowThePresenceRule) {
    store.SetPlayerKeyId(0);
    store.SetParserKeyId(0);
    store.SetPlayerId(0);
    EXPECT_EQ(store.GetPlayerKeyId(), -1);  // cleared at exit reads like never registered
    EXPECT_EQ(store.GetParserKeyId(), -1);
    EXPECT_EQ(store.GetPlayerId(), 0);
    store.SetPlayerKeyId(0x04A00007u);
    store.SetParserKeyId(0xFFFFFFF0u);
    EXPECT_EQ(static_cast<uint32_t>(store.GetPlayerKeyId()), 0x04A00007u);
    EXPECT_EQ(static_cast<uint32_t>(store.GetParserKeyId()), 0xFFFFFFF0u);

    // Only the text "3" counts as accepted, as the file in the first test shows; "33" and "-3"
    // parse to other numbers and are refused.
    for (const char* eula : {"1", "2", "33", "-3"}) {
        store.WriteValue("EulaAgreement", eula);
        EXPECT_FALSE(store.IsEulaAccepted()) << eula;
    }
    store.SetEulaAccepted();
    EXPECT_TRUE(store.IsEulaAccepted());

    // A text record is also tested through its number parse, so any value whose leading part reads
    // as -1 is taken as missing.
    store.SetPlayName("-1 and more");  // parses as -1: absent
    EXPECT_EQ(store.GetPlayName(), "Unlimited videos!!! Watch What You Want...");
    store.SetPlayName("Cats & dogs");  // no digits: 0, present
    EXPECT_EQ(store.GetPlayName(), "Cats & dogs");
    store.SetPlayUrl("-1");
    EXPECT_EQ(store.GetPlayUrl(), "");

    // NextImageNumber adds one to whatever is stored, not only to its own earlier results.
    store.WriteValue("QeloImgResource", "500");
    EXPECT_EQ(store.NextImageNumber(), 501u);
    EXPECT_TRUE(TakeMessages().empty());
}

// Taking the history hands back the stored text and removes that record, leaving the play URL
// written after it unchanged.
TEST_F(SettingsStoreTest, PageHistoryIsTakenOnce) {
    EXPECT_EQ(store.TakePageHistory(), "");
    store.SetPageHistory("/GetNewChannels.php\n/channel.php?id=news");
    store.SetPlayUrl("vid=1");
    // Another process (a new store) reads it once; a later start finds nothing.
    EXPECT_EQ(SettingsStore().TakePageHistory(), "/GetNewChannels.php\n/channel.php?id=news");
    EXPECT_EQ(store.TakePageHistory(), "");
    EXPECT_EQ(store.GetPlayUrl(), "vid=1");
    EXPECT_TRUE(TakeMessages().empty());
}

// The id is four runs of digits joined by underscores. The first call appends it as one
// Qelo_Reg_Key record, and later calls return the stored id whatever argument they pass.
TEST_F(SettingsStoreTest, InstallationIdIsMadeOnceAndKept) {
    store.SetEulaAccepted();
    std::string before = ReadFile(Db());
    std::string id = store.GetInstallationId(0x1234);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]+_[0-9]+_[0-9]+_[0-9]+"))) << id;
    EXPECT_EQ(ReadFile(Db()), before + "Qelo_Reg_Key" + id + "#$#$");
    EXPECT_EQ(store.GetInstallationId(0x1234), id);
    EXPECT_EQ(SettingsStore().GetInstallationId(0), id);  // any store of the installation
    EXPECT_EQ(ReadFile(Db()), before + "Qelo_Reg_Key" + id + "#$#$");
}

TEST_F(SettingsStoreTest, TextsThatWouldBreakTheFileAreCut) {
    // A separator or zero byte inside a value would end the record early and leave stray bytes.
    store.SetPlayName(std::string("a#$#$QeloPlayURLforged#$#$"));
    store.SetPlayUrl(std::string("link\0hidden", 11));
    EXPECT_EQ(ReadFile(Db()), "QeloPlayNamea#$#$QeloPlayURLlink#$#$");
    // A final "#$" would make "#$#$#$": the record would end two bytes early.
    store.SetPlayName("price#$");
    EXPECT_EQ(ReadFile(Db()), "QeloPlayNameprice#$#$QeloPlayURLlink#$#$");

    // 1,023 bytes at most, never half a character.
    store.SetPlayName(std::string(2000, 'n'));
    EXPECT_EQ(store.GetPlayName(), std::string(1023, 'n'));
    store.SetPlayName(std::string(1022, 'n') + "\xC3\xA9");
    EXPECT_EQ(store.GetPlayName(), std::string(1022, 'n'));
    store.SetPlayName(std::string(1021, 'n') + "\xC3\xA9");
    EXPECT_EQ(store.GetPlayName(), std::string(1021, 'n') + "\xC3\xA9");
    EXPECT_EQ(store.GetPlayUrl(), "link");
    EXPECT_TRUE(TakeMessages().empty());
}

// Without the folder nothing is stored, so the default name stays and 101 is handed out again and
// again; the store neither re-creates the folder nor shows a message.
TEST_F(SettingsStoreTest, WritesWithoutPlaylistsFolderAreLostQuietly) {
    std::filesystem::remove_all(Playlists());
    store.SetPlayName("lost");
    EXPECT_EQ(store.GetPlayName(), "Unlimited videos!!! Watch What You Want...");
    EXPECT_EQ(store.NextImageNumber(), 101u);
    EXPECT_EQ(store.NextImageNumber(), 101u);
    EXPECT_FALSE(Exists(Playlists()));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(SettingsStoreTest, UnreadableSettingsFileIsNeverReplaced) {
    // A folder where the file should be: it cannot be read, so a write must not overwrite it.
    std::filesystem::create_directory(Db());
    store.SetPlayName("x");
    // The directory is still there, and the name keeps its default because the write was never
    // done.
    EXPECT_TRUE(std::filesystem::is_directory(Db()));
    EXPECT_EQ(store.GetPlayName(), "Unlimited videos!!! Watch What You Want...");
}

// Every data path is built from the program folder that the fixture points at Root().
TEST_F(SettingsStoreTest, DataPathsFollowTheProgramFolder) {
    EXPECT_EQ(SettingsStore::ProgramFolder(), Root());
    EXPECT_EQ(SettingsStore::PlaylistsFolder(), Root() + "playlists/");
    EXPECT_EQ(SettingsStore::SettingsFilePath(), Root() + "playlists/db");
    EXPECT_EQ(SettingsStore::ServerListPath(), Root() + "playlists/idx");
    EXPECT_EQ(SettingsStore::ImagesFolder(), Root() + "images/");
    EXPECT_EQ(SettingsStore::TuningFilePath(), Root() + "config.db");

    // Clearing the test folder makes ProgramFolder come from the environment: an absolute
    // XDG_DATA_HOME with "qelozy/" added, otherwise HOME's ".local/share/qelozy/".
    SetProgramFolderForTesting("");
    // The caller's environment is saved here and put back after the checks, so later tests see the
    // same variables.
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string saved = savedData ? savedData : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(ProgramFolder(), "/srv/data/qelozy/");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: the home folder's default
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ProgramFolder(), "/home/someone/.local/share/qelozy/");
    if (savedData)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    setenv("HOME", savedHome.c_str(), 1);

    // QELOZY_HOME, when set, is used as the program folder ahead of the XDG and HOME defaults.
    setenv("QELOZY_HOME", "/opt/qelozy", 1);
    EXPECT_EQ(SettingsStore::SettingsFilePath(), "/opt/qelozy/playlists/db");
    unsetenv("QELOZY_HOME");
    // The temporary root is set again so that later tests in this process use it.
    SetProgramFolderForTesting(Root());
}

}  // namespace
