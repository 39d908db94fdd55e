// The link-command dispatcher: which command each target reaches (prefix order), what payload it
// gets, and which targets the view is left to follow.
#include "shell/commands/LinkDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every command as "Name(arguments)".
class RecordingCommands : public LinkCommands {
  public:
    void PlayVideo(const std::string& title, const std::string& link) override {
        log.push_back("PlayVideo(" + title + "," + link + ")");
    }
    void KeepFavourite(const std::string& link) override {
        log.push_back("KeepFavourite(" + link + ")");
    }
    void ShowPlaylists(int mode) override {
        log.push_back("ShowPlaylists(" + std::to_string(mode) + ")");
    }
    void AddFavouriteTo(const std::string& p) override {
        log.push_back("AddFavouriteTo(" + p + ")");
    }
    void RenamePlaylist(const std::string& q) override {
        log.push_back("RenamePlaylist(" + q + ")");
    }
    void DeletePlaylist(const std::string& n) override {
        log.push_back("DeletePlaylist(" + n + ")");
    }
    void DeleteVideo(const std::string& k) override { log.push_back("DeleteVideo(" + k + ")"); }
    void PlayFromPlaylist(const std::string& p) override {
        log.push_back("PlayFromPlaylist(" + p + ")");
    }
    void OpenPlaylist(const std::string& n) override { log.push_back("OpenPlaylist(" + n + ")"); }
    std::string CurrentPlaylist() const override { return "Open+List"; }
    void OpenInBrowserAndQuit(const std::string& a) override {
        log.push_back("Browser(" + a + ")");
    }
    void CreatePlaylist(const std::string& q) override {
        log.push_back("CreatePlaylist(" + q + ")");
    }

    std::vector<std::string> log;
};

struct Case {
    const char* target;
    bool handled;
    std::vector<std::string> calls;
};

TEST(LinkDispatcher, EachPrefixReachesItsCommandWithTheRestOfTheTarget) {
    const Case cases[] = {
        {"qeloplay:abc|My+Video", true, {"PlayVideo(My Video,abc)"}},
        {"qelofav:videoid=a|videoname=b|", true, {"KeepFavourite(videoid=a|videoname=b|)"}},
        {"favlistmodify?anything", true, {"ShowPlaylists(2)"}},
        {"favlistadd:Road+Trip", true, {"AddFavouriteTo(Road+Trip)"}},
        {"favlistRename?oldurl=a&newname=b",
         true,
         {"RenamePlaylist(?oldurl=a&newname=b)", "ShowPlaylists(1)"}},
        {"favlistDelete:Old", true, {"DeletePlaylist(Old)", "ShowPlaylists(4)"}},
        {"favVideoDelete:key1", true, {"DeleteVideo(key1)", "OpenPlaylist(Open+List)"}},
        // The view hands these two on with their scheme in lower case.
        {"favlistdelete:Old", true, {"DeletePlaylist(Old)", "ShowPlaylists(4)"}},
        {"favvideodelete:key1", true, {"DeleteVideo(key1)", "OpenPlaylist(Open+List)"}},
        {"favlistplay:xyz|T", true, {"PlayFromPlaylist(xyz|T)"}},
        {"favlistopen:Mine", true, {"OpenPlaylist(Mine)"}},
        {"qelokill:http://example.org/get", true, {"Browser(http://example.org/get)"}},
        {"favlistcreate?newname=A&x=1&y=2", true, {"CreatePlaylist(?newname=A&x=1&y=2)"}},
        // Ordinary addresses and near misses are the view's to follow.
        {"http://127.0.0.1:8380/qelomedia3.0/GetNewChannels.php", false, {}},
        {"favlistcreate?x=1&y=2", false, {}},
        {"QELOPLAY:abc", false, {}},
        {" qeloplay:abc", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        RecordingCommands commands;
        EXPECT_EQ(OnLinkClicked(c.target, commands), c.handled) << c.target;
        EXPECT_EQ(commands.log, c.calls) << c.target;
    }
}

TEST(LinkDispatcher, EarlierPrefixesWinOverLaterOnes) {
    // A target that starts with one prefix and holds another runs only the first.
    RecordingCommands commands;
    EXPECT_TRUE(OnLinkClicked("qeloplay:favlistplay:x|qelokill:y", commands));
    EXPECT_EQ(commands.log, std::vector<std::string>{"PlayVideo(qelokill:y,favlistplay:x)"});
    commands.log.clear();
    // "favlistmodify" needs no colon, so it also takes "favlistmodifyadd:...".
    EXPECT_TRUE(OnLinkClicked("favlistmodifyadd:x", commands));
    EXPECT_EQ(commands.log, std::vector<std::string>{"ShowPlaylists(2)"});
}

TEST(LinkDispatcher, PlayPayloadCuts) {
    struct PlayCase {
        const char* payload;
        const char* link;
        const char* title;
    };
    const PlayCase cases[] = {
        {"abc", "abc", "Unlimited Videos!!! Watch What You Want..."},
        {"|Only+Title", "", "Only Title"},
        {"a|b|c", "a", "b|c"},
        {"id|Two%20Words+and%2Bplus", "id", "Two Words and+plus"},
        {"id|", "id", ""},
    };
    for (const PlayCase& c : cases) {
        const PlayPayload play = SplitPlayPayload(c.payload);
        EXPECT_EQ(play.link, c.link) << c.payload;
        EXPECT_EQ(play.title, c.title) << c.payload;
    }
}

TEST(LinkDispatcher, NonAsciiEscapesOfServerLinksBecomeTheirBytes) {
    EXPECT_EQ(UnescapeHighBytes("Moving Test Source & %C3%9Cn%C3%AF%41|"),
              "Moving Test Source & \xC3\x9Cn\xC3\xAF%41|");
    EXPECT_EQ(UnescapeHighBytes("%7F%80%ff%G0%8"), "%7F\x80\xff%G0%8");
    RecordingCommands commands;
    OnLinkClicked("qelofav:videoname=%C3%9C|", commands);
    EXPECT_EQ(commands.log, std::vector<std::string>{"KeepFavourite(videoname=\xC3\x9C|)"});
    commands.log.clear();
    // The program's own playlist commands keep what they carry.
    OnLinkClicked("favlistadd:%C3%9C", commands);
    EXPECT_EQ(commands.log, std::vector<std::string>{"AddFavouriteTo(%C3%9C)"});
}

TEST(LinkDispatcher, OverLongTargetsMatchNothing) {
    RecordingCommands commands;
    const std::string payload(kMaxTargetCharacters - 9, 'a');
    EXPECT_FALSE(OnLinkClicked("qeloplay:" + payload, commands));  // 2,048 characters
    EXPECT_TRUE(OnLinkClicked("qeloplay:" + payload.substr(1), commands));
    // Characters, not bytes: 2,047 two-byte characters are still accepted.
    std::string wide = "qeloplay:";
    while (wide.size() < 9 + 2 * (kMaxTargetCharacters - 10)) wide += "\xC3\xA9";
    EXPECT_TRUE(OnLinkClicked(wide, commands));
}

TEST(LinkDispatcher, OnlyWebAddressesGoToTheBrowser) {
    EXPECT_TRUE(IsWebAddress("http://example.org/new"));
    EXPECT_TRUE(IsWebAddress("https://example.org"));
    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "http://", "https:///x", "ftp://example.org",
          "http://exa mple.org", "http://example.org/\n--x", "-http://example.org", ""})
        EXPECT_FALSE(IsWebAddress(refused)) << refused;
}

}  // namespace
