#include "playlists/PlaylistStore.h"

#include <gtest/gtest.h>

#include "support/TempProgramFolder.h"

namespace {

using R = PlaylistResult;

class PlaylistStoreTest : public TempProgramFolder {
  protected:
    std::string Index() const { return Playlists() + "QeloPlayLists"; }
    PlaylistStore store;
};

TEST_F(PlaylistStoreTest, NamesOutsideThePlaylistsOrOfOtherFilesAreRefused) {
    WriteFile(Playlists() + "db", "QeloPlayURLv#$#$");
    WriteFile(Playlists() + "idx", "http://server/$#$#");
    WriteFile(Root() + "outside", "o$#$#");
    WriteFile(Index(), "mine$#$#");
    const auto before = FileNames(Playlists());

    // What the changes answer: a name of the folder's other files is refused (the user is told),
    // a name that is no file name at all is not one to tell about.
    struct Case {
        std::string name;
        PlaylistResult refused;
    } cases[] = {
        {"", R::NothingGiven},
        {".", R::NotAFileName},
        {"..", R::NotAFileName},
        {"../outside", R::NotAFileName},
        {"a/b", R::NotAFileName},
        {"/tmp/x", R::NotAFileName},
        {"a\\b", R::NotAFileName},
        {"..\\outside", R::NotAFileName},
        {std::string("db\0x", 4), R::NotAFileName},
        {"db", R::NameRefused},
        {"idx", R::NameRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "unchanged";
        EXPECT_EQ(store.ReadListFile(c.name, &text), -1);
        EXPECT_EQ(text, "");
        EXPECT_EQ(store.CountRecords(c.name), 0);
        EXPECT_EQ(store.AppendRecord(c.name, "videoid=1|##@@101$#$#", false), c.refused);
        EXPECT_EQ(store.AppendRecord(c.name, "videoid=1|##@@101$#$#", true), c.refused);
        EXPECT_NE(store.AppendListFile(c.name, "x"), R::Ok);
        EXPECT_EQ(store.DeleteRecord(c.name, "v"), c.refused);
        EXPECT_EQ(store.DeleteVideo(c.name, "v"), c.refused);

        // Nor can such a name become a playlist.
        const PlaylistResult noPlaylist = c.name.empty() ? R::NothingGiven : R::NameRefused;
        EXPECT_EQ(store.CreatePlaylist(c.name), noPlaylist);
        EXPECT_EQ(store.RenamePlaylist("mine", c.name), noPlaylist);
    }
    // Names that would split their index entry.
    for (const char* name : {"a$#$#b", "ab$#"}) {
        EXPECT_EQ(store.CreatePlaylist(name), R::NameRefused) << name;
        EXPECT_EQ(store.RenamePlaylist("mine", name), R::NameRefused) << name;
    }
    EXPECT_EQ(FileNames(Playlists()), before);
    EXPECT_EQ(ReadFile(Playlists() + "db"), "QeloPlayURLv#$#$");
    EXPECT_EQ(ReadFile(Playlists() + "idx"), "http://server/$#$#");
    EXPECT_EQ(ReadFile(Root() + "outside"), "o$#$#");
    EXPECT_EQ(store.ReadIndex(), "mine$#$#");

    // The index name: readable as the index, never a file of video records.
    EXPECT_EQ(store.AppendRecord("QeloPlayLists", "videoid=1|##@@101$#$#", false), R::NameRefused);
    EXPECT_EQ(store.DeleteRecord("QeloPlayLists", "mine"), R::NameRefused);
    EXPECT_EQ(store.CreatePlaylist("QeloPlayLists"), R::NameRefused);
    // The store tells nobody: the command that asked shows the message.
    EXPECT_TRUE(TakeMessages().empty());
    std::string index;
    EXPECT_EQ(store.ReadListFile("QeloPlayLists", &index), 8);
    EXPECT_EQ(index, "mine$#$#");
}

TEST_F(PlaylistStoreTest, CreatingAddsIndexEntriesInOrderAndKeepsOldDuplicates) {
    // Names as stored: form-encoded (a typed '&' arrives as %26). A name in the index already is
    // not added again.
    for (const char* name : {"My+Fav%21", "Road", "My+List", "a%26b"})
        EXPECT_EQ(store.CreatePlaylist(name), R::Ok) << name;
    EXPECT_EQ(store.CreatePlaylist("My+Fav%21"), R::NameTaken);
    EXPECT_EQ(store.CreatePlaylist(""), R::NothingGiven);
    EXPECT_EQ(store.ReadIndex(), "My+Fav%21$#$#Road$#$#My+List$#$#a%26b$#$#");
    EXPECT_TRUE(TakeMessages().empty());

    // An index written earlier may hold a name twice.
    WriteFile(Index(), "My+Fav%21$#$#Road$#$#My+Fav%21$#$#My+List$#$#a%26b$#$#");

    // Deleting a name twice present removes the first entry only, and its videos stay for the
    // other entry; deleting the last entry of a name deletes its file.
    WriteFile(Playlists() + "Road", "videoid=1|##@@101$#$#");
    WriteFile(Playlists() + "My+Fav%21", "videoid=2|##@@102$#$#");
    EXPECT_EQ(store.DeletePlaylist("My+Fav%21"), R::Ok);
    EXPECT_TRUE(Exists(Playlists() + "My+Fav%21"));
    EXPECT_EQ(store.DeletePlaylist("Road"), R::Ok);
    EXPECT_EQ(store.DeletePlaylist("Road"), R::NotFound);
    EXPECT_EQ(store.ReadIndex(), "My+Fav%21$#$#My+List$#$#a%26b$#$#");
    EXPECT_FALSE(Exists(Playlists() + "Road"));
    // A playlist created again under the name starts empty.
    EXPECT_EQ(store.CreatePlaylist("Road"), R::Ok);
    EXPECT_EQ(store.CountRecords("Road"), 0);

    for (const char* name : {"My+Fav%21", "Road", "My+List", "a%26b"})
        EXPECT_EQ(store.DeletePlaylist(name), R::Ok) << name;
    EXPECT_FALSE(Exists(Index()));  // the last playlist gone: no index file
    EXPECT_EQ(store.ReadIndex(), "");
    EXPECT_TRUE(FileNames(Playlists()).empty());
}

TEST_F(PlaylistStoreTest, EntriesMatchWholeNamesAndNeverReachOtherFiles) {
    // "a" is not the end of "xa": rename and delete find the entry that is exactly the name.
    WriteFile(Index(), "xa$#$#a$#$#b$#$#");
    WriteFile(Playlists() + "xa", "videoid=x|##@@101$#$#");
    WriteFile(Playlists() + "a", "videoid=a|##@@102$#$#");
    EXPECT_EQ(store.DeletePlaylist("a"), R::Ok);
    EXPECT_EQ(store.ReadIndex(), "xa$#$#b$#$#");
    EXPECT_TRUE(Exists(Playlists() + "xa"));
    EXPECT_FALSE(Exists(Playlists() + "a"));
    EXPECT_EQ(store.RenamePlaylist("a", "c"), R::NotFound);

    // An index entry naming another data file (written by hand) goes without that file.
    WriteFile(Playlists() + "db", "EulaAgreement3#$#$");
    WriteFile(Index(), "db$#$#b$#$#");
    EXPECT_EQ(store.DeletePlaylist("db"), R::Ok);
    EXPECT_EQ(ReadFile(Playlists() + "db"), "EulaAgreement3#$#$");
    EXPECT_EQ(store.ReadIndex(), "b$#$#");
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PlaylistStoreTest, RenameMovesTheVideosWithTheName) {
    const std::string videos = "videoid=1|##@@101$#$#videoid=2|##@@102$#$#";
    WriteFile(Index(), "Old$#$#My+Fav%21$#$#Other$#$#");
    WriteFile(Playlists() + "My+Fav%21", videos);
    WriteFile(Playlists() + "Other", "videoid=3|##@@103$#$#");

    EXPECT_EQ(store.RenamePlaylist("My+Fav%21", "Road+Trip%21"), R::Ok);
    EXPECT_EQ(store.ReadIndex(), "Old$#$#Road+Trip%21$#$#Other$#$#");
    EXPECT_EQ(ReadFile(Playlists() + "Road+Trip%21"), videos);
    EXPECT_FALSE(Exists(Playlists() + "My+Fav%21"));
    // A playlist without videos (no file) is renamed in the index only.
    EXPECT_EQ(store.RenamePlaylist("Old", "New"), R::Ok);
    EXPECT_EQ(store.ReadIndex(), "New$#$#Road+Trip%21$#$#Other$#$#");
    EXPECT_FALSE(Exists(Playlists() + "New"));
    EXPECT_TRUE(TakeMessages().empty());

    // A new name already taken, in the index or by a file, is refused and nothing changes.
    WriteFile(Playlists() + "Stray", "videoid=9|##@@109$#$#");
    const auto files = FileNames(Playlists());
    struct Rename {
        const char* oldName;
        const char* newName;
        PlaylistResult result;
    } refused[] = {
        {"New", "Other", R::NameTaken},
        {"Other", "Road+Trip%21", R::NameTaken},
        {"Other", "Other", R::NameTaken},
        {"Other", "Stray", R::NameTaken},
        // Missing parts or an unknown old name change nothing either.
        {"", "c", R::NothingGiven},
        {"New", "", R::NothingGiven},
        {"missing", "c", R::NotFound},
        {"Road Trip!", "c", R::NotFound},  // names are compared as stored, not decoded
    };
    for (const Rename& r : refused)
        EXPECT_EQ(store.RenamePlaylist(r.oldName, r.newName), r.result) << r.oldName << r.newName;
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(store.ReadIndex(), "New$#$#Road+Trip%21$#$#Other$#$#");
    EXPECT_EQ(FileNames(Playlists()), files);

    EXPECT_EQ(store.RenamePlaylist("Other", "Third"), R::Ok);
    EXPECT_EQ(store.ReadIndex(), "New$#$#Road+Trip%21$#$#Third$#$#");
    EXPECT_EQ(ReadFile(Playlists() + "Third"), "videoid=3|##@@103$#$#");
}

TEST_F(PlaylistStoreTest, RenamingOneOfTwoEntriesLeavesTheOtherItsVideos) {
    WriteFile(Index(), "Fav$#$#Fav$#$#");
    WriteFile(Playlists() + "Fav", "videoid=1|##@@101$#$#");
    EXPECT_EQ(store.RenamePlaylist("Fav", "Copy"), R::Ok);
    EXPECT_EQ(store.ReadIndex(), "Copy$#$#Fav$#$#");
    EXPECT_EQ(store.CountRecords("Copy"), 1);
    EXPECT_EQ(store.CountRecords("Fav"), 1);
}

TEST_F(PlaylistStoreTest, NamesLongerThanAFileNameAreRefused) {
    const std::string longest(kPlaylistNameLimit, 'n');
    EXPECT_EQ(store.CreatePlaylist(longest), R::Ok);
    EXPECT_EQ(store.AppendRecord(longest, "videoid=1|##@@101$#$#", false), R::Ok);
    EXPECT_EQ(store.CreatePlaylist(longest + "n"), R::NameRefused);
    EXPECT_EQ(store.RenamePlaylist(longest, longest + "n"), R::NameRefused);
    EXPECT_EQ(store.ReadIndex(), longest + "$#$#");
    EXPECT_EQ(store.CountRecords(longest), 1);
}

TEST_F(PlaylistStoreTest, DeletingVideosKeepsTheOtherRecordsExactly) {
    const std::string first = "videoid=AAA|videoname=One|##@@101";
    const std::string second = "videoid=BBB|videoname=Two|##@@102";
    const std::string third = "videoid=CCC|videoname=Three|##@@103";
    ASSERT_EQ(store.AppendRecord("Fav", first + "$#$#", false), R::Ok);
    ASSERT_EQ(store.AppendRecord("Fav", second + "$#$#", false), R::Ok);
    ASSERT_EQ(store.AppendRecord("Fav", third + "$#$#tail", false), R::Ok);
    EXPECT_EQ(store.CountRecords("Fav"), 3);

    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=BBB"), R::Ok);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), first + "$#$#" + third + "$#$#tail");
    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=AAA"), R::Ok);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), third + "$#$#tail");
    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=AAA"), R::NotFound);
    // Text after the last separator is no record.
    EXPECT_EQ(store.DeleteVideo("Fav", "tail"), R::NotFound);
    EXPECT_EQ(store.DeleteVideo("Fav", ""), R::NotFound);
    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=CCC"), R::Ok);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), "tail");

    // Removing the only video leaves no file.
    ASSERT_EQ(store.AppendRecord("Solo", first + "$#$#", false), R::Ok);
    EXPECT_EQ(store.DeleteVideo("Solo", "AAA"), R::Ok);
    EXPECT_FALSE(Exists(Playlists() + "Solo"));
    EXPECT_EQ(store.CountRecords("Solo"), 0);
    EXPECT_EQ(store.DeleteVideo("Solo", "AAA"), R::NotFound);
    EXPECT_EQ(FileNames(Playlists()), std::vector<std::string>{"Fav"});  // no temporary files left
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PlaylistStoreTest, KeyFarIntoAFileWithoutSeparatorIsNotRemoved) {
    const std::string longFirst =
        "videoid=" + std::string(1100, 'x') + "|videoname=Far|##@@101$#$#";
    WriteFile(Playlists() + "Fav", longFirst);
    EXPECT_EQ(store.DeleteVideo("Fav", "videoname=Far"), R::NotFound);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), longFirst);

    // Within the first 1,024 bytes the first record is found.
    const std::string shortFirst =
        "videoid=" + std::string(900, 'x') + "|videoname=Near|##@@102$#$#";
    WriteFile(Playlists() + "Fav", shortFirst + "videoid=y|##@@103$#$#");
    EXPECT_EQ(store.DeleteVideo("Fav", "videoname=Near"), R::Ok);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), "videoid=y|##@@103$#$#");

    // Only the first 1,023 bytes of a key are looked for.
    const std::string key = std::string(1023, 'k');
    WriteFile(Playlists() + "Fav", "a$#$#" + key + "$#$#");
    EXPECT_EQ(store.DeleteVideo("Fav", key + "more that is not in the file"), R::Ok);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), "a$#$#");
}

TEST_F(PlaylistStoreTest, FilesThatCannotBeReadAreLeftAlone) {
    // A folder where a playlist file or the index belongs: its content is unknown, so nothing
    // replaces it, and the change says so without telling the user.
    std::filesystem::create_directory(Playlists() + "Fav");
    EXPECT_EQ(store.AppendRecord("Fav", "videoid=1|##@@101$#$#", false), R::FileFailed);
    std::filesystem::create_directory(Index());
    EXPECT_EQ(store.CreatePlaylist("Road"), R::FileFailed);
    EXPECT_TRUE(std::filesystem::is_directory(Playlists() + "Fav"));
    EXPECT_TRUE(std::filesystem::is_directory(Index()));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PlaylistStoreTest, ZeroBytesAreDroppedWhenReading) {
    WriteFile(Playlists() + "Fav", std::string("ab\0c$#$#", 8));
    std::string text;
    EXPECT_EQ(store.ReadListFile("Fav", &text), 8);
    EXPECT_EQ(text, "abc$#$#");
    EXPECT_EQ(store.ReadListFile("Missing", &text), -1);
    EXPECT_EQ(text, "");
}

TEST_F(PlaylistStoreTest, CreatingANameInTheIndexIsRefused) {
    WriteFile(Index(), "Fav$#$#Old$#$#Old$#$#");
    EXPECT_EQ(store.CreatePlaylist("Fav"), R::NameTaken);
    EXPECT_EQ(store.CreatePlaylist("Old"), R::NameTaken);
    // Names are compared as stored, exactly.
    EXPECT_EQ(store.CreatePlaylist("fav"), R::Ok);
    EXPECT_EQ(store.CreatePlaylist("Fav+"), R::Ok);
    EXPECT_EQ(store.ReadIndex(), "Fav$#$#Old$#$#Old$#$#fav$#$#Fav+$#$#");
}

TEST_F(PlaylistStoreTest, EachRefusedNameHasItsReason) {
    const std::string longest(kPlaylistNameLimit, 'n');
    struct Case {
        std::string name;
        NameProblem problem;
    } cases[] = {
        {"", NameProblem::Empty},
        {".", NameProblem::NotAFileName},
        {"..", NameProblem::NotAFileName},
        {"a/b", NameProblem::NotAFileName},
        {std::string("a\0b", 3), NameProblem::NotAFileName},
        {"db", NameProblem::Reserved},
        {"idx", NameProblem::Reserved},
        {"QeloPlayLists", NameProblem::Reserved},
        {longest, NameProblem::None},
        {longest + "n", NameProblem::TooLong},
        // 243 characters typed, 258 bytes stored: the stored bytes count.
        {std::string(240, 'x') + "%C3%A9%C3%A9%C3%A9", NameProblem::TooLong},
        {"a$#$#b", NameProblem::HoldsSeparator},
        {"ab$#", NameProblem::HoldsSeparator},
        {"My+Fav%21", NameProblem::None},
        {"$#a", NameProblem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaylistStore::CheckPlaylistName(c.name), c.problem);
        EXPECT_EQ(PlaylistStore::IsPlaylistName(c.name), c.problem == NameProblem::None);
    }
}

}  // namespace
