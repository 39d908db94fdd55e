// A playlist record's resume point: the field at the record's start, what older readers make of
// records that have it, and the row's offer to resume.
#include "playlists/ResumePoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "playlists/PlaylistPages.h"
#include "playlists/PlaylistStore.h"
#include "playlists/VideoRecord.h"
#include "support/TempProgramFolder.h"

namespace {

using R = PlaylistResult;

constexpr char kTalk[] =
    "videoid=talk|videoname=A+Talk|thumbimg=http://s/t.jpg|provider=zy|duration=3600##@@101$#$#";
constexpr char kSong[] = "videoid=song|videoname=Song|thumbimg=|duration=200##@@102$#$#";
constexpr char kImages[] = "file:///data/images/";

TEST(ResumePointTest, OnlyAWellFormedFieldAtTheStartIsAResumePoint) {
    const struct {
        const char* record;
        std::optional<uint32_t> seconds;
    } cases[] = {
        {"resumeat=754|videoid=a|##@@1", 754},
        {"resumeat=9999999|videoid=a|##@@1", 9999999},
        {"videoid=a|##@@1", std::nullopt},              // as older programs wrote it
        {"resumeat=0|videoid=a|##@@1", std::nullopt},   // 0 is the start
        {"resumeat=|videoid=a|##@@1", std::nullopt},    // no digits
        {"resumeat=12videoid=a|##@@1", std::nullopt},   // no end to the field
        {"resumeat=12", std::nullopt},                  // cut off
        {"resumeat=12345678|videoid=a", std::nullopt},  // more digits than a reader takes
        {"resumeat=-5|videoid=a", std::nullopt},
        {"xresumeat=5|videoid=a", std::nullopt},
        {"videoname=resumeat=5|videoid=a|##@@1", std::nullopt},  // inside a link: not the field
    };
    for (const auto& c : cases) EXPECT_EQ(RecordResumeSeconds(c.record), c.seconds) << c.record;
}

TEST(ResumePointTest, StoringKeepsEveryOtherByteAndZeroGivesTheOldRecordBack) {
    const std::string old = std::string(kTalk) + kSong + "trailing";
    const std::optional<std::string> stored = ContentWithResume(old, "talk", 754);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "resumeat=754|" + old);
    // A second stop replaces the point, it does not add one.
    const std::optional<std::string> again = ContentWithResume(*stored, "talk", 5);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "resumeat=5|" + old);
    // Played to its end: the record is as an older program wrote it.
    EXPECT_EQ(ContentWithResume(*again, "talk", 0), old);
    // The other video's record.
    EXPECT_EQ(ContentWithResume(old, "song", 30),
              std::string(kTalk) + "resumeat=30|" + kSong + "trailing");
    // No record of the video, or no id: nothing to store.
    EXPECT_FALSE(ContentWithResume(old, "other", 30));
    EXPECT_FALSE(ContentWithResume(old, "", 30));
    EXPECT_FALSE(ContentWithResume("", "talk", 30));
}

TEST(ResumePointTest, OlderReadingRulesReadARecordWithThePointAsBefore) {
    const std::string record =
        RecordWithResume(std::string(kTalk).substr(0, strlen(kTalk) - 4), 754);
    const std::string content = record + "$#$#" + kSong;
    // The link's fields, the thumbnail number, the count and the video's presence.
    EXPECT_EQ(GetLinkField(record, "videoid="), "talk");
    EXPECT_EQ(GetLinkField(record, "videoname="), "A+Talk");
    EXPECT_EQ(GetLinkField(record.substr(0, record.find("##@@")), "duration="), "3600");
    EXPECT_EQ(record.substr(record.rfind("##@@") + 4), "101");
    EXPECT_EQ(PlaylistStore::CountSeparators(content), 2);
    EXPECT_TRUE(PlaylistHoldsVideo(content, "videoid=talk|videoname=x|"));
    // Deleting the video by its id removes the whole record, point and all.
    std::size_t begin = 0, end = 0;
    ASSERT_TRUE(PlaylistStore::FindRecordToDelete(content, "videoid=talk", &begin, &end));
    EXPECT_EQ(content.substr(0, begin) + content.substr(end), kSong);
}

TEST(ResumePointTest, TheRowOffersToResumeOnlyAVideoStoppedPartWay) {
    const std::string resumed = *ContentWithResume(std::string(kTalk) + kSong, "talk", 754);
    const std::string page = BuildPlaylistPage("<html>", "Talks", resumed, kImages);
    EXPECT_NE(page.find("<a href=\"favlistresume:talk|754|A%2BTalk\""), std::string::npos) << page;
    EXPECT_NE(page.find(">Resume at 12:34</a>"), std::string::npos);
    EXPECT_EQ(page.find("favlistresume:song"), std::string::npos);
    // The play links and the thumbnail stay as the row without the point has them.
    const std::string plain =
        BuildPlaylistPage("<html>", "Talks", std::string(kTalk) + kSong, kImages);
    EXPECT_EQ(plain.find("Resume at"), std::string::npos);
    for (const char* part : {"favlistplay:talk|A%2BTalk", "101.jpg", "favVideoDelete:talk"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
        EXPECT_NE(plain.find(part), std::string::npos) << part;
    }
}

TEST(ResumePointTest, ClockReadings) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},
        {0.99, "0:00"},
        {31.6, "0:31"},
        {60, "1:00"},
        {754, "12:34"},
        {3599.9, "59:59"},
        {3600, "1:00:00"},
        {36062, "10:01:02"},
        {-5, "0:00"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
}

TEST(ResumePointTest, AVideoStoppedNearItsEndOrStartKeepsNoPoint) {
    const struct {
        double position, duration;
        uint32_t kept;
    } cases[] = {
        {754.9, 3600, 754}, {0.5, 60, 0},          {1, 60, 1},  {54.9, 60, 54},
        {55, 60, 0},        {59.8, 60, 0},         {61, 60, 0}, {754, -1, 754},  // no duration
        {-3, 60, 0},        {std::nan(""), 60, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResumePointAt(c.position, c.duration), c.kept) << c.position << "/" << c.duration;
}

class ResumePointStoreTest : public TempProgramFolder {
  protected:
    PlaylistStore store;
};

TEST_F(ResumePointStoreTest, TheStoreRewritesThePlaylistFileOnlyForItsVideo) {
    const std::string old = std::string(kTalk) + kSong;
    WriteFile(Playlists() + "Talks", old);
    EXPECT_EQ(store.SetResumePoint("Talks", "talk", 754), R::Ok);
    std::string text;
    store.ReadListFile("Talks", &text);
    EXPECT_EQ(text, "resumeat=754|" + old);
    EXPECT_EQ(store.CountRecords("Talks"), 2);

    EXPECT_EQ(store.SetResumePoint("Talks", "nothere", 5), R::NotFound);
    EXPECT_EQ(store.SetResumePoint("Missing", "talk", 5), R::NotFound);
    EXPECT_EQ(store.SetResumePoint("../Talks", "talk", 5), R::NotAFileName);
    EXPECT_EQ(store.SetResumePoint("QeloPlayLists", "talk", 5), R::NotAFileName);
    store.ReadListFile("Talks", &text);
    EXPECT_EQ(text, "resumeat=754|" + old);

    EXPECT_EQ(store.SetResumePoint("Talks", "talk", 0), R::Ok);
    store.ReadListFile("Talks", &text);
    EXPECT_EQ(text, old);
}

}  // namespace
