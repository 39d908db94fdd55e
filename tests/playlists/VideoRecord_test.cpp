#include "playlists/VideoRecord.h"

#include <gtest/gtest.h>

#include "playlists/PlaylistStore.h"
#include "settings/SettingsStore.h"
#include "support/TempProgramFolder.h"

namespace {

TEST(GetLinkField, FindsTheFirstOccurrenceOfTheKey) {
    const std::string link =
        "videoid=abc123|videoname=Funny+Cats|thumbimg=http://img/1.jpg|provider=yt|duration=3:05";
    struct Case {
        std::string text;
        const char* key;
        const char* value;
    } cases[] = {
        {link, "videoid=", "abc123"},
        {link, "videoname=", "Funny+Cats"},
        {link, "thumbimg=", "http://img/1.jpg"},
        {link, "provider=", "yt"},
        {link, "duration=", "3:05"},  // to the end of the text
        {"duration=1:00|videoid=x|", "duration=", "1:00|videoid=x|"},
        {"videoid=x|videoname=Last", "videoname=", ""},                    // no closing '|'
        {"videoid=x|", "thumbimg=", ""},                                   // missing field
        {"videoname=avideoid=inner|videoid=outer|", "videoid=", "inner"},  // textual search
        {"videoid=|", "videoid=", ""},
        {std::string("videoid=a\0b|", 12), "videoid=", ""},  // the text ends at a zero byte
        {"", "videoid=", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetLinkField(c.text, c.key), c.value) << c.text;
}

class AddVideoTest : public TempProgramFolder {
  protected:
    // A downloader that stores the address as the picture, fails for empty addresses and for
    // addresses starting with "fail" (after leaving a partial file, as an interrupted write does).
    ImageFetcher Fetcher() {
        ImageFetcher fetcher;
        fetcher.downloadToFile = [this](const std::string& address, const std::string& fileName) {
            downloads.push_back(address + " -> " + fileName);
            if (address.empty()) return -1;
            WriteFile(Root() + "images/" + fileName, address);
            return address.rfind("fail", 0) == 0 ? -1 : 0;
        };
        fetcher.ensureImage = [this](const std::string& name) { ensured.push_back(name); };
        return fetcher;
    }

    SettingsStore settings;
    PlaylistStore store;
    std::vector<std::string> downloads;
    std::vector<std::string> ensured;
};

TEST_F(AddVideoTest, RecordsAndThumbnailsAreNumberedFrom101) {
    const std::string link = "videoid=v1|videoname=One|thumbimg=http://img/one.jpg|";
    const std::string second = "videoid=v2|videoname=Two|thumbimg=http://img/two.jpg|";
    EXPECT_EQ(AddVideoToPlaylist(store, settings, "Fav", link, Fetcher()), PlaylistResult::Ok);
    EXPECT_EQ(AddVideoToPlaylist(store, settings, "Fav", second, Fetcher()), PlaylistResult::Ok);
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), link + "##@@101$#$#" + second + "##@@102$#$#");
    EXPECT_EQ(ReadFile(Root() + "images/101.jpg"), "http://img/one.jpg");
    EXPECT_EQ(ReadFile(Root() + "images/102.jpg"), "http://img/two.jpg");
    EXPECT_EQ(ensured, (std::vector<std::string>{"Delete.gif", "Delete.gif"}));
    EXPECT_EQ(store.CountRecords("Fav"), 2);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(AddVideoTest, NumberIsUsedUpWhateverHappensToRecordOrThumbnail) {
    // No thumbnail field: the record is stored, no picture, the number is gone.
    EXPECT_EQ(AddVideoToPlaylist(store, settings, "Fav", "videoid=v1|videoname=One|", Fetcher()),
              PlaylistResult::Ok);
    // A failed download leaves no picture behind; the record is kept.
    EXPECT_EQ(
        AddVideoToPlaylist(store, settings, "Fav", "videoid=v2|thumbimg=fail://x|", Fetcher()),
        PlaylistResult::Ok);
    // A refused playlist: refused (for the caller to tell), no record, the thumbnail is still
    // fetched.
    EXPECT_EQ(AddVideoToPlaylist(store, settings, "QeloPlayLists", "videoid=v3|thumbimg=http://t3|",
                                 Fetcher()),
              PlaylistResult::NameRefused);
    AddVideoToPlaylist(store, settings, "Fav", "videoid=v4|thumbimg=http://t4|", Fetcher());

    EXPECT_EQ(ReadFile(Playlists() + "Fav"),
              "videoid=v1|videoname=One|##@@101$#$#videoid=v2|thumbimg=fail://x|##@@102$#$#"
              "videoid=v4|thumbimg=http://t4|##@@104$#$#");
    EXPECT_EQ(downloads,
              (std::vector<std::string>{" -> 101.jpg", "fail://x -> 102.jpg",
                                        "http://t3 -> 103.jpg", "http://t4 -> 104.jpg"}));
    EXPECT_EQ(FileNames(Root() + "images"), (std::vector<std::string>{"103.jpg", "104.jpg"}));
    EXPECT_FALSE(Exists(Playlists() + "QeloPlayLists"));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(settings.NextImageNumber(), 105u);
}

TEST_F(AddVideoTest, ThumbnailIsLookedForInTheLinksFirst1023Bytes) {
    const std::string padding = "videoname=" + std::string(1000, 'n') + "|";
    AddVideoToPlaylist(store, settings, "Fav", padding + "thumbimg=http://far|", Fetcher());
    AddVideoToPlaylist(store, settings, "Fav", "thumbimg=http://near|" + padding, Fetcher());
    EXPECT_EQ(downloads, (std::vector<std::string>{" -> 101.jpg", "http://near -> 102.jpg"}));
    // The record keeps the whole link.
    EXPECT_EQ(GetLinkField(ReadFile(Playlists() + "Fav"), "thumbimg="), "http://far");
}

TEST_F(AddVideoTest, WorksWithoutFetchers) {
    AddVideoToPlaylist(store, settings, "Fav", "videoid=v1|thumbimg=http://t|", ImageFetcher{});
    EXPECT_EQ(ReadFile(Playlists() + "Fav"), "videoid=v1|thumbimg=http://t|##@@101$#$#");
    EXPECT_TRUE(FileNames(Root() + "images").empty());
}

// A video is in a playlist once: the same id (or, without one, the same link) is not added again,
// and nothing is used up or fetched for it.
TEST_F(AddVideoTest, AVideoInThePlaylistAlreadyIsNotAddedAgain) {
    const std::string stored =
        "videoid=v1|videoname=One|thumbimg=http://t/1|##@@101$#$#"
        "videoname=No Id|thumbimg=http://t/2|##@@102$#$#";
    struct Case {
        const char* link;
        bool there;
    } cases[] = {
        {"videoid=v1|videoname=One|thumbimg=http://t/1|", true},
        {"videoid=v1|videoname=Renamed|", true},  // the id decides
        {"videoname=No Id|thumbimg=http://t/2|", true},
        {"videoid=v2|videoname=One|thumbimg=http://t/1|", false},
        {"videoid=v|videoname=One|", false},  // an id that only starts another
        {"videoname=No Id|", false},
        {"videoid=|videoname=One|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(PlaylistHoldsVideo(stored, c.link), c.there);
        WriteFile(Playlists() + "Fav", stored);
        downloads.clear();
        const uint32_t next = SettingsStore().NextImageNumber();
        EXPECT_EQ(AddVideoToPlaylist(store, settings, "Fav", c.link, Fetcher()),
                  c.there ? PlaylistResult::AlreadyThere : PlaylistResult::Ok);
        EXPECT_EQ(ReadFile(Playlists() + "Fav") == stored, c.there);
        EXPECT_EQ(downloads.empty(), c.there);
        // The number this case took, if any, shows in the next one handed out.
        EXPECT_EQ(SettingsStore().NextImageNumber(), next + (c.there ? 1 : 2));
    }
}

}  // namespace
