#include "playlists/PlaylistStore.h"

#include <gtest/gtest.h>

#include "support/TempProgramFolder.h"

namespace {

const std::vector<std::string> kChooseOther = {
    "Zy: Please choose a different name for the playlist!!!"};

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

    struct Case {
        std::string name;
        bool message;  // refused with the message (a name of the folder's other files)
    } cases[] = {
        {"", false},           {".", false},           {"..", false},
        {"../outside", false}, {"a/b", false},         {"/tmp/x", false},
        {"a\\b", false},       {"..\\outside", false}, {std::string("db\0x", 4), false},
        {"db", true},          {"idx", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "unchanged";
        EXPECT_EQ(store.ReadListFile(c.name, &text), -1);
        EXPECT_EQ(text, "");
        EXPECT_EQ(store.CountRecords(c.name), 0);
        EXPECT_EQ(store.AppendRecord(c.name, "videoid=1|##@@101$#$#", false), -1);
        EXPECT_EQ(store.AppendRecord(c.name, "videoid=1|##@@101$#$#", true), -1);
        EXPECT_EQ(store.AppendListFile(c.name, "x"), -1);
        EXPECT_EQ(store.DeleteRecord(c.name, "v"), -1);
        EXPECT_EQ(store.DeleteVideo(c.name, "v"), -1);
        std::vector<std::string> expected;
        for (int i = 0; c.message && i < 4; ++i) expected.push_back(kChooseOther[0]);
        EXPECT_EQ(TakeMessages(), expected);

        // Nor can such a name become a playlist.
        EXPECT_EQ(store.CreatePlaylist("newname=" + c.name + "&.x=1"), "");
        EXPECT_EQ(store.RenamePlaylist("mine", c.name), -1);
        TakeMessages();
    }
    // Names that would split their index entry.
    for (const char* name : {"a$#$#b", "ab$#"}) {
        EXPECT_EQ(store.CreatePlaylist(std::string("newname=") + name), "") << name;
        EXPECT_EQ(store.RenamePlaylist("mine", name), -1) << name;
        EXPECT_EQ(TakeMessages().size(), 2u);
    }
    EXPECT_EQ(FileNames(Playlists()), before);
    EXPECT_EQ(ReadFile(Playlists() + "db"), "QeloPlayURLv#$#$");
    EXPECT_EQ(ReadFile(Playlists() + "idx"), "http://server/$#$#");
    EXPECT_EQ(ReadFile(Root() + "outside"), "o$#$#");
    EXPECT_EQ(store.ReadIndex(), "mine$#$#");

    // The index name: readable as the index, never a file of video records.
    EXPECT_EQ(store.AppendRecord("QeloPlayLists", "videoid=1|##@@101$#$#", false), -1);
    EXPECT_EQ(store.DeleteRecord("QeloPlayLists", "mine"), -1);
    EXPECT_EQ(store.CreatePlaylist("newname=QeloPlayLists"), "");
    EXPECT_EQ(TakeMessages().size(), 3u);
    std::string index;
    EXPECT_EQ(store.ReadListFile("QeloPlayLists", &index), 8);
    EXPECT_EQ(index, "mine$#$#");
}

TEST_F(PlaylistStoreTest, CreatingAddsIndexEntriesInOrderAndAllowsDuplicates) {
    struct Case {
        const char* query;
        const char* name;
    } cases[] = {
        {"?newname=My+Fav%21&.x=12&.y=5", "My+Fav%21"},
        {"?newname=Road&.x=3", "Road"},
        {"?newname=My+Fav%21", "My+Fav%21"},
        {"?newname=+++&.x=1", ""},  // only blanks typed
        {"?newname=&.x=1", ""},
        {"?name=x&.x=1", ""},
        // An image button without a name is sent as "x=" and "y=".
        {"?newname=My+List&x=12&y=5", "My+List"},
        {"?newname=a%26b&.x=1", "a%26b"},  // a typed '&' arrives encoded
    };
    for (const Case& c : cases) EXPECT_EQ(store.CreatePlaylist(c.query), c.name) << c.query;
    EXPECT_EQ(store.ReadIndex(), "My+Fav%21$#$#Road$#$#My+Fav%21$#$#My+List$#$#a%26b$#$#");
    EXPECT_TRUE(TakeMessages().empty());

    // Deleting a name twice present removes the first entry only, and its videos stay for the
    // other entry; deleting the last entry of a name deletes its file.
    WriteFile(Playlists() + "Road", "videoid=1|##@@101$#$#");
    WriteFile(Playlists() + "My+Fav%21", "videoid=2|##@@102$#$#");
    EXPECT_EQ(store.DeletePlaylist("My+Fav%21"), 0);
    EXPECT_TRUE(Exists(Playlists() + "My+Fav%21"));
    EXPECT_EQ(store.DeletePlaylist("Road"), 0);
    EXPECT_EQ(store.DeletePlaylist("Road"), -1);
    EXPECT_EQ(store.ReadIndex(), "My+Fav%21$#$#My+List$#$#a%26b$#$#");
    EXPECT_FALSE(Exists(Playlists() + "Road"));
    // A playlist created again under the name starts empty.
    EXPECT_EQ(store.CreatePlaylist("?newname=Road"), "Road");
    EXPECT_EQ(store.CountRecords("Road"), 0);

    for (const char* name : {"My+Fav%21", "Road", "My+List", "a%26b"})
        EXPECT_EQ(store.DeletePlaylist(name), 0) << name;
    EXPECT_FALSE(Exists(Index()));  // the last playlist gone: no index file
    EXPECT_EQ(store.ReadIndex(), "");
    EXPECT_TRUE(FileNames(Playlists()).empty());
}

TEST_F(PlaylistStoreTest, EntriesMatchWholeNamesAndNeverReachOtherFiles) {
    // "a" is not the end of "xa": rename and delete find the entry that is exactly the name.
    WriteFile(Index(), "xa$#$#a$#$#b$#$#");
    WriteFile(Playlists() + "xa", "videoid=x|##@@101$#$#");
    WriteFile(Playlists() + "a", "videoid=a|##@@102$#$#");
    EXPECT_EQ(store.DeletePlaylist("a"), 0);
    EXPECT_EQ(store.ReadIndex(), "xa$#$#b$#$#");
    EXPECT_TRUE(Exists(Playlists() + "xa"));
    EXPECT_FALSE(Exists(Playlists() + "a"));
    EXPECT_EQ(store.RenamePlaylist("a", "c"), -1);

    // An index entry naming another data file (written by hand) goes without that file.
    WriteFile(Playlists() + "db", "EulaAgreement3#$#$");
    WriteFile(Index(), "db$#$#b$#$#");
    EXPECT_EQ(store.DeletePlaylist("db"), 0);
    EXPECT_EQ(ReadFile(Playlists() + "db"), "EulaAgreement3#$#$");
    EXPECT_EQ(store.ReadIndex(), "b$#$#");
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PlaylistStoreTest, RenameMovesTheVideosWithTheName) {
    const std::string videos = "videoid=1|##@@101$#$#videoid=2|##@@102$#$#";
    WriteFile(Index(), "Old$#$#My+Fav%21$#$#Other$#$#");
    WriteFile(Playlists() + "My+Fav%21", videos);
    WriteFile(Playlists() + "Other", "videoid=3|##@@103$#$#");

    // The form sends the stored "My+Fav%21" encoded once more.
    EXPECT_EQ(store.OnRenameCommand("?oldurl=My%2BFav%2521&newname=Road+Trip%21"), 0);
    EXPECT_EQ(store.ReadIndex(), "Old$#$#Road+Trip%21$#$#Other$#$#");
    EXPECT_EQ(ReadFile(Playlists() + "Road+Trip%21"), videos);
    EXPECT_FALSE(Exists(Playlists() + "My+Fav%21"));
    // A playlist without videos (no file) is renamed in the index only.
    EXPECT_EQ(store.OnRenameCommand("?oldurl=Old&newname=New"), 0);
    EXPECT_EQ(store.ReadIndex(), "New$#$#Road+Trip%21$#$#Other$#$#");
    EXPECT_FALSE(Exists(Playlists() + "New"));
    EXPECT_TRUE(TakeMessages().empty());

    // A new name already taken, in the index or by a file, is refused and nothing changes.
    WriteFile(Playlists() + "Stray", "videoid=9|##@@109$#$#");
    const auto files = FileNames(Playlists());
    for (const char* query : {"?oldurl=New&newname=Other", "?oldurl=Other&newname=Road+Trip%21",
                              "?oldurl=Other&newname=Other", "?oldurl=Other&newname=Stray"}) {
        EXPECT_EQ(store.OnRenameCommand(query), -1) << query;
        EXPECT_EQ(TakeMessages(), kChooseOther) << query;
    }
    // Missing parts or an unknown old name change nothing, without a message.
    for (const char* query : {"?oldurl=&newname=c", "?oldurl=New&newname=", "?newname=c",
                              "?oldurl=missing&newname=c", "?oldurl=New&newname=+++",
                              "?oldurl=Road+Trip%21&newname=c"}) {  // not decoded to the name
        EXPECT_EQ(store.OnRenameCommand(query), -1) << query;
    }
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(store.ReadIndex(), "New$#$#Road+Trip%21$#$#Other$#$#");
    EXPECT_EQ(FileNames(Playlists()), files);

    // The new name ends at the next '&'.
    EXPECT_EQ(store.OnRenameCommand("?oldurl=Other&newname=Third&x=1&y=2"), 0);
    EXPECT_EQ(store.ReadIndex(), "New$#$#Road+Trip%21$#$#Third$#$#");
    EXPECT_EQ(ReadFile(Playlists() + "Third"), "videoid=3|##@@103$#$#");
}

TEST_F(PlaylistStoreTest, RenamingOneOfTwoEntriesLeavesTheOtherItsVideos) {
    WriteFile(Index(), "Fav$#$#Fav$#$#");
    WriteFile(Playlists() + "Fav", "videoid=1|##@@101$#$#");
    EXPECT_EQ(store.RenamePlaylist("Fav", "Copy"), 0);
    EXPECT_EQ(store.ReadIndex(), "Copy$#$#Fav$#$#");
    EXPECT_EQ(store.CountRecords("Copy"), 1);
    EXPECT_EQ(store.CountRecords("Fav"), 1);
}

TEST_F(PlaylistStoreTest, NamesLongerThanAFileNameAreRefused) {
    const std::string longest(kPlaylistNameLimit, 'n');
    EXPECT_EQ(store.CreatePlaylist("?newname=" + longest), longest);
    EXPECT_EQ(store.AppendRecord(longest, "videoid=1|##@@101$#$#", false), 0);
    EXPECT_EQ(store.CreatePlaylist("?newname=" + longest + "n"), "");
    EXPECT_EQ(store.RenamePlaylist(longest, longest + "n"), -1);
    EXPECT_EQ(TakeMessages().size(), 2u);
    EXPECT_EQ(store.ReadIndex(), longest + "$#$#");
    EXPECT_EQ(store.CountRecords(longest), 1);
}

TEST_F(PlaylistStoreTest, DeletingVideosKeepsTheOtherRecordsExactly) {
    const std::string first = "videoid=AAA|videoname=One|##@@101";
    const std::string second = "videoid=BBB|videoname=Two|##@@102";
    const std::string third = "videoid=CCC|videoname=Three|##@@103";
    ASSERT_EQ(store.AppendRecord("Fav", first + "$#$#", false), 0);
    ASSERT_EQ(store.AppendRecord("Fav", second + "$#$#", false), 0);
    ASSERT_EQ(store.AppendRecord("Fav", third + "$#$#tail", false), 0);
    EXPECT_EQ(store.CountRecords("Fav"), 3);

    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=BBB"), 0);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), first + "$#$#" + third + "$#$#tail");
    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=AAA"), 0);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), third + "$#$#tail");
    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=AAA"), -1);
    EXPECT_EQ(store.DeleteVideo("Fav", "tail"), -1);  // text after the last separator is no record
    EXPECT_EQ(store.DeleteVideo("Fav", ""), -1);
    EXPECT_EQ(store.DeleteVideo("Fav", "videoid=CCC"), 0);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), "tail");

    // Removing the only video leaves no file.
    ASSERT_EQ(store.AppendRecord("Solo", first + "$#$#", false), 0);
    EXPECT_EQ(store.DeleteVideo("Solo", "AAA"), 0);
    EXPECT_FALSE(Exists(Playlists() + "Solo"));
    EXPECT_EQ(store.CountRecords("Solo"), 0);
    EXPECT_EQ(store.DeleteVideo("Solo", "AAA"), -1);
    EXPECT_EQ(FileNames(Playlists()), std::vector<std::string>{"Fav"});  // no temporary files left
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PlaylistStoreTest, KeyFarIntoAFileWithoutSeparatorIsNotRemoved) {
    const std::string longFirst =
        "videoid=" + std::string(1100, 'x') + "|videoname=Far|##@@101$#$#";
    WriteFile(Playlists() + "Fav", longFirst);
    EXPECT_EQ(store.DeleteVideo("Fav", "videoname=Far"), -1);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), longFirst);

    // Within the first 1,024 bytes the first record is found.
    const std::string shortFirst =
        "videoid=" + std::string(900, 'x') + "|videoname=Near|##@@102$#$#";
    WriteFile(Playlists() + "Fav", shortFirst + "videoid=y|##@@103$#$#");
    EXPECT_EQ(store.DeleteVideo("Fav", "videoname=Near"), 0);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), "videoid=y|##@@103$#$#");

    // Only the first 1,023 bytes of a key are looked for.
    const std::string key = std::string(1023, 'k');
    WriteFile(Playlists() + "Fav", "a$#$#" + key + "$#$#");
    EXPECT_EQ(store.DeleteVideo("Fav", key + "more that is not in the file"), 0);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), "a$#$#");
}

TEST_F(PlaylistStoreTest, ZeroBytesAreDroppedWhenReading) {
    WriteFile(Playlists() + "Fav", std::string("ab\0c$#$#", 8));
    std::string text;
    EXPECT_EQ(store.ReadListFile("Fav", &text), 8);
    EXPECT_EQ(text, "abc$#$#");
    EXPECT_EQ(store.ReadListFile("Missing", &text), -1);
    EXPECT_EQ(text, "");
}

}  // namespace
