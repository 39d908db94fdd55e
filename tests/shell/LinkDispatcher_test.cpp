// The link-command dispatcher: which command each target reaches (prefix order), what payload it
// gets, which page follows, what the user is told, and which targets the view is left to follow.
#include "shell/commands/LinkDispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/QuestionBox.h"
#include "shell/commands/LinkPayloads.h"

namespace {

const char* ModeName(PlaylistsMode mode) {
    switch (mode) {
        case PLAYLISTS_VIEW:
            return "VIEW";
        case PLAYLISTS_MODIFY:
            return "MODIFY";
        case PLAYLISTS_ADD:
            return "ADD";
        case PLAYLISTS_AFTER_DELETE:
            return "AFTER_DELETE";
    }
    return "?";
}

// Records every command as "Name(arguments)"; playlist changes come to `result`.
class RecordingCommands : public LinkCommands {
  public:
    void PlayVideo(const std::string& title, const std::string& link) override {
        log.push_back("PlayVideo(" + title + "," + link + ")");
    }
    void PlayFromPlaylist(const std::string& title, const std::string& link,
                          uint32_t startSeconds) override {
        log.push_back("PlayFromPlaylist(" + title + "," + link + "," +
                      std::to_string(startSeconds) + ")");
    }
    void KeepFavourite(const std::string& link) override {
        log.push_back("KeepFavourite(" + link + ")");
    }
    PlaylistResult AddFavouriteTo(const std::string& p) override {
        const PlaylistResult added = Change("AddFavouriteTo(" + p + ")");
        return addResult.value_or(added);
    }
    PlaylistResult CreatePlaylist(const std::string& n) override {
        return Change("CreatePlaylist(" + n + ")");
    }
    PlaylistResult RenamePlaylist(const std::string& o, const std::string& n) override {
        return Change("RenamePlaylist(" + o + "," + n + ")");
    }
    PlaylistResult DeletePlaylist(const std::string& n) override {
        return Change("DeletePlaylist(" + n + ")");
    }
    PlaylistResult DeleteVideo(const std::string& k) override {
        return Change("DeleteVideo(" + k + ")");
    }
    void ShowPlaylists(PlaylistsMode mode) override {
        log.push_back(std::string("ShowPlaylists(") + ModeName(mode) + ")");
    }
    void OpenPlaylist(const std::string& n) override { log.push_back("OpenPlaylist(" + n + ")"); }
    std::string CurrentPlaylist() const override { return "Open+List"; }
    int CountVideos(const std::string&) const override { return 3; }
    std::string VideoName(const std::string& key) const override { return "Video " + key; }
    void OpenInBrowserAndQuit(const std::string& a) override {
        log.push_back("Browser(" + a + ")");
    }

    std::vector<std::string> log;
    bool answer = true;  // to every question
    PlaylistResult result = PlaylistResult::Ok;
    std::optional<PlaylistResult> addResult;  // when adding answers otherwise

  private:
    PlaylistResult Change(std::string call) {
        log.push_back(std::move(call));
        return result;
    }
};

// Collects the message boxes shown meanwhile, in the order shown, among the commands' calls.
class LinkDispatcher : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ =
            SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
                commands.log.push_back("Message(" + caption + ": " + text + ")");
            });
        previousQuestion_ =
            SetQuestionBoxHandler([this](const std::string& text, const std::string& caption) {
                commands.log.push_back("Ask(" + caption + ": " + text + ")");
                return commands.answer;
            });
    }
    void TearDown() override {
        SetMessageBoxHandler(previous_);
        SetQuestionBoxHandler(previousQuestion_);
    }

    RecordingCommands commands;

  private:
    MessageBoxHandler previous_;
    QuestionBoxHandler previousQuestion_;
};

const std::string kChooseOther = "Message(Zy: Please choose a different name for the playlist!!!)";
const std::string kNoName = "Message(Zy: Please type a name for the playlist.)";
const std::string kAskOld = "Ask(Zy: Delete the playlist \"Old\" and its 3 videos?)";
const std::string kAskKey1 =
    "Ask(Zy: Delete the video \"Video key1\" from the playlist \"Open List\"?)";

struct Case {
    std::string target;
    bool handled;
    std::vector<std::string> calls;
};

void ExpectDispatch(const Case& c, RecordingCommands& commands) {
    commands.log.clear();
    EXPECT_EQ(OnLinkClicked(c.target, commands), c.handled) << c.target;
    EXPECT_EQ(commands.log, c.calls) << c.target;
}

TEST_F(LinkDispatcher, EachPrefixReachesItsCommandWithTheRestOfTheTarget) {
    const Case cases[] = {
        {"qeloplay:abc|My+Video", true, {"PlayVideo(My Video,abc)"}},
        {"qelofav:videoid=a|videoname=b|",
         true,
         {"KeepFavourite(videoid=a|videoname=b|)", "ShowPlaylists(ADD)"}},
        {"favlistmodify?anything", true, {"ShowPlaylists(MODIFY)"}},
        {"favlistadd:Road+Trip", true, {"AddFavouriteTo(Road+Trip)", "ShowPlaylists(VIEW)"}},
        {"favlistRename?oldurl=a&newname=b", true, {"RenamePlaylist(a,b)", "ShowPlaylists(VIEW)"}},
        {"favlistDelete:Old",
         true,
         {kAskOld, "DeletePlaylist(Old)", "ShowPlaylists(AFTER_DELETE)"}},
        {"favVideoDelete:key1", true, {kAskKey1, "DeleteVideo(key1)", "OpenPlaylist(Open+List)"}},
        // The view hands these two on with their scheme in lower case.
        {"favlistdelete:Old",
         true,
         {kAskOld, "DeletePlaylist(Old)", "ShowPlaylists(AFTER_DELETE)"}},
        {"favvideodelete:key1", true, {kAskKey1, "DeleteVideo(key1)", "OpenPlaylist(Open+List)"}},
        {"favlistplay:xyz|T", true, {"PlayFromPlaylist(T,xyz,0)"}},
        {"favlistplay:xyz",
         true,
         {"PlayFromPlaylist(Unlimited Videos!!! Watch What You Want...,xyz,0)"}},
        {"favlistresume:xyz|754|My+Talk", true, {"PlayFromPlaylist(My Talk,xyz,754)"}},
        {"favlistresume:xyz|754",
         true,
         {"PlayFromPlaylist(Unlimited Videos!!! Watch What You Want...,xyz,754)"}},
        // A start that is no number plays from the start rather than somewhere made up.
        {"favlistresume:xyz|12a|T", true, {"PlayFromPlaylist(T,xyz,0)"}},
        {"favlistresume:xyz|-5|T", true, {"PlayFromPlaylist(T,xyz,0)"}},
        {"favlistresume:xyz||T", true, {"PlayFromPlaylist(T,xyz,0)"}},
        {"favlistopen:Mine", true, {"OpenPlaylist(Mine)"}},
        {"qelokill:http://example.org/get", true, {"Browser(http://example.org/get)"}},
        {"favlistcreate?newname=A&x=1&y=2",
         true,
         {"CreatePlaylist(A)", "AddFavouriteTo(A)", "ShowPlaylists(VIEW)"}},
        // Ordinary addresses and near misses are the view's to follow.
        {"http://127.0.0.1:8380/qelomedia3.0/GetNewChannels.php", false, {}},
        {"favlistcreate?x=1&y=2", false, {}},
        {"QELOPLAY:abc", false, {}},
        {" qeloplay:abc", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) ExpectDispatch(c, commands);
}

TEST_F(LinkDispatcher, TheTableTriesThePrefixesInTheirOrderAndReachesEveryRow) {
    std::vector<std::string_view> prefixes;
    for (const LinkCommand& command : LinkCommandTable()) prefixes.push_back(command.prefix);
    EXPECT_EQ(prefixes,
              (std::vector<std::string_view>{
                  "qeloplay:", "qelofav:", "favlistmodify", "favlistadd:", "favlistRename",
                  "favlistDelete:", "favlistdelete:", "favVideoDelete:", "favvideodelete:",
                  "favlistplay:", "favlistresume:", "favlistopen:", "qelokill:", "favlistcreate"}));
    // No row hides a later one: a target made of a row's prefix finds that row.
    for (const LinkCommand& command : LinkCommandTable())
        EXPECT_EQ(FindLinkCommand(std::string(command.prefix) + "x"), &command) << command.prefix;
    EXPECT_EQ(FindLinkCommand("favlist"), nullptr);
}

TEST_F(LinkDispatcher, EarlierPrefixesWinOverLaterOnes) {
    // A target that starts with one prefix and holds another runs only the first.
    ExpectDispatch(
        {"qeloplay:favlistplay:x|qelokill:y", true, {"PlayVideo(qelokill:y,favlistplay:x)"}},
        commands);
    // "favlistmodify" needs no colon, so it also takes "favlistmodifyadd:...".
    ExpectDispatch({"favlistmodifyadd:x", true, {"ShowPlaylists(MODIFY)"}}, commands);
}

TEST_F(LinkDispatcher, PlaylistFormsHandOnTheNamesAsStored) {
    const Case cases[] = {
        // The form sends the stored "My+Fav%21" encoded once more; the new name as typed.
        {"favlistRename?oldurl=My%2BFav%2521&newname=Road+Trip%21",
         true,
         {"RenamePlaylist(My+Fav%21,Road+Trip%21)", "ShowPlaylists(VIEW)"}},
        {"favlistRename?oldurl=Other&newname=Third&x=1&y=2",
         true,
         {"RenamePlaylist(Other,Third)", "ShowPlaylists(VIEW)"}},
        {"favlistRename?oldurl=Road+Trip%21&newname=c",
         true,
         {"RenamePlaylist(Road Trip!,c)", "ShowPlaylists(VIEW)"}},
        // Missing parts: nothing renamed, the playlists still follow; only blanks typed is told,
        // and the rename view stays for another try.
        {"favlistRename?oldurl=&newname=c", true, {"ShowPlaylists(VIEW)"}},
        {"favlistRename?oldurl=New&newname=", true, {kNoName}},
        {"favlistRename?newname=c", true, {"ShowPlaylists(VIEW)"}},
        {"favlistRename?oldurl=New&newname=+++", true, {kNoName}},
        {"favlistRename?oldurl=%00x&newname=c", true, {"ShowPlaylists(VIEW)"}},
        // The image button follows the name as "&.x=" or, without a name, as "&x=".
        {"favlistcreate?newname=My+Fav%21&.x=12&.y=5",
         true,
         {"CreatePlaylist(My+Fav%21)", "AddFavouriteTo(My+Fav%21)", "ShowPlaylists(VIEW)"}},
        {"favlistcreate?newname=a%26b&.x=1",
         true,
         {"CreatePlaylist(a%26b)", "AddFavouriteTo(a%26b)", "ShowPlaylists(VIEW)"}},
        {"favlistcreate?newname=Road",
         true,
         {"CreatePlaylist(Road)", "AddFavouriteTo(Road)", "ShowPlaylists(VIEW)"}},
        // Only blanks typed, or nothing: told, and the page stays for another try.
        {"favlistcreate?newname=+++&.x=1", true, {kNoName}},
        {"favlistcreate?newname=&.x=1", true, {kNoName}},
        {"favlistcreate?name=x&.x=1", false, {}},
    };
    for (const Case& c : cases) ExpectDispatch(c, commands);
}

TEST_F(LinkDispatcher, RefusedNamesAreToldAndOtherFailuresPassSilently) {
    struct Told {
        PlaylistResult result;
        bool message;
    };
    const Told results[] = {
        {PlaylistResult::Ok, false},           {PlaylistResult::NothingGiven, false},
        {PlaylistResult::NotAFileName, false}, {PlaylistResult::NameRefused, true},
        {PlaylistResult::NameTaken, true},     {PlaylistResult::NotFound, false},
        {PlaylistResult::FileFailed, false},
    };
    for (const Told& told : results) {
        SCOPED_TRACE(static_cast<int>(told.result));
        commands.result = told.result;
        const std::vector<std::string> message =
            told.message ? std::vector<std::string>{kChooseOther} : std::vector<std::string>{};
        auto with = [&](std::vector<std::string> calls, std::vector<std::string> after) {
            calls.insert(calls.end(), message.begin(), message.end());
            calls.insert(calls.end(), after.begin(), after.end());
            return calls;
        };
        // The message comes between the change and the page that follows, as the page follows
        // whatever the change came to.
        ExpectDispatch({"favlistadd:P", true, with({"AddFavouriteTo(P)"}, {"ShowPlaylists(VIEW)"})},
                       commands);
        ExpectDispatch({"favlistRename?oldurl=a&newname=b", true,
                        with({"RenamePlaylist(a,b)"}, {"ShowPlaylists(VIEW)"})},
                       commands);
        ExpectDispatch(
            {"favlistDelete:P", true,
             with({"Ask(Zy: Delete the playlist \"P\" and its 3 videos?)", "DeletePlaylist(P)"},
                  {"ShowPlaylists(AFTER_DELETE)"})},
            commands);
        ExpectDispatch(
            {"favVideoDelete:k", true,
             with({"Ask(Zy: Delete the video \"Video k\" from the playlist \"Open List\"?)",
                   "DeleteVideo(k)"},
                  {"OpenPlaylist(Open+List)"})},
            commands);
        // A playlist that was not created takes no video, and the page stays.
        if (told.result == PlaylistResult::Ok) continue;
        ExpectDispatch({"favlistcreate?newname=P&.x=1", true, with({"CreatePlaylist(P)"}, {})},
                       commands);
    }
    // A new playlist that refuses the waiting video: told before the playlists follow.
    commands.result = PlaylistResult::Ok;
    commands.addResult = PlaylistResult::NameRefused;
    ExpectDispatch(
        {"favlistcreate?newname=P",
         true,
         {"CreatePlaylist(P)", "AddFavouriteTo(P)", kChooseOther, "ShowPlaylists(VIEW)"}},
        commands);
}

TEST_F(LinkDispatcher, PlayPayloadCuts) {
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

TEST_F(LinkDispatcher, NonAsciiEscapesOfServerLinksBecomeTheirBytes) {
    EXPECT_EQ(UnescapeHighBytes("Moving Test Source & %C3%9Cn%C3%AF%41|"),
              "Moving Test Source & \xC3\x9Cn\xC3\xAF%41|");
    EXPECT_EQ(UnescapeHighBytes("%7F%80%ff%G0%8"), "%7F\x80\xff%G0%8");
    ExpectDispatch({"qelofav:videoname=%C3%9C|",
                    true,
                    {"KeepFavourite(videoname=\xC3\x9C|)", "ShowPlaylists(ADD)"}},
                   commands);
    // The program's own playlist commands keep what they carry.
    ExpectDispatch({"favlistadd:%C3%9C", true, {"AddFavouriteTo(%C3%9C)", "ShowPlaylists(VIEW)"}},
                   commands);
}

TEST_F(LinkDispatcher, OverLongTargetsMatchNothing) {
    const std::string payload(kMaxTargetCharacters - 9, 'a');
    EXPECT_FALSE(OnLinkClicked("qeloplay:" + payload, commands));  // 2,048 characters
    EXPECT_TRUE(OnLinkClicked("qeloplay:" + payload.substr(1), commands));
    // Characters, not bytes: 2,047 two-byte characters are still accepted.
    std::string wide = "qeloplay:";
    while (wide.size() < 9 + 2 * (kMaxTargetCharacters - 10)) wide += "\xC3\xA9";
    EXPECT_TRUE(OnLinkClicked(wide, commands));

    // A playlist form that long carries a name far over the limit: told so, nothing changed.
    const std::string name(kMaxTargetCharacters, 'n');
    const std::string tooLong =
        "Message(Zy: The name is too long: a playlist name may take 255 "
        "bytes when stored, this one takes " +
        std::to_string(name.size()) + ". " + kChooseOther.substr(12);
    const Case forms[] = {
        {"favlistcreate?newname=" + name + "&.x=1", true, {tooLong}},
        {"favlistRename?oldurl=a&newname=" + name, true, {tooLong}},
        {"favlistRename?oldurl=" + name + "&newname=b", false, {}},
        {"favlistopen:" + name, false, {}},
    };
    for (const Case& c : forms) ExpectDispatch(c, commands);
}

TEST_F(LinkDispatcher, OnlyWebAddressesGoToTheBrowser) {
    EXPECT_TRUE(IsWebAddress("http://example.org/new"));
    EXPECT_TRUE(IsWebAddress("https://example.org"));
    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "http://", "https:///x", "ftp://example.org",
          "http://exa mple.org", "http://example.org/\n--x", "-http://example.org", ""})
        EXPECT_FALSE(IsWebAddress(refused)) << refused;
}

// A deletion is asked first; No (the default of the dialog, and the answer when none can be asked)
// changes nothing and leaves the page as it is.
TEST_F(LinkDispatcher, DeletionsAreAskedAndNoKeepsEverything) {
    const std::string askCafe =
        "Ask(Zy: Delete the playlist \"Caf\xC3\xA9 & co\" and its 3 videos?)";
    const std::string askV9 =
        "Ask(Zy: Delete the video \"Video v9\" from the playlist \"Open List\"?)";
    struct Asked {
        const char* target;
        bool answer;
        std::vector<std::string> calls;
    } cases[] = {
        {"favlistDelete:Caf%C3%A9+%26+co", false, {askCafe}},
        {"favlistDelete:Caf%C3%A9+%26+co",
         true,
         {askCafe, "DeletePlaylist(Caf%C3%A9+%26+co)", "ShowPlaylists(AFTER_DELETE)"}},
        {"favvideodelete:v9", false, {askV9}},
        {"favVideoDelete:v9", true, {askV9, "DeleteVideo(v9)", "OpenPlaylist(Open+List)"}},
    };
    for (const Asked& c : cases) {
        commands.answer = c.answer;
        ExpectDispatch({c.target, true, c.calls}, commands);
    }
    // Nobody to ask: No.
    const QuestionBoxHandler test = SetQuestionBoxHandler({});
    ExpectDispatch({"favlistDelete:Old", true, {}}, commands);
    SetQuestionBoxHandler(test);
    EXPECT_EQ(DeletePlaylistQuestion("One", 1), "Delete the playlist \"One\" and its 1 video?");
    EXPECT_EQ(DeleteVideoQuestion("", "P"), "Delete the video this video from the playlist \"P\"?");
    EXPECT_EQ(DeleteVideoQuestion("100%25 \xFF", "%FF"),
              "Delete the video \"100%25 \xEF\xBF\xBD\" from the playlist \"\xC3\xBF\"?");
}

// Every refusal says why; a video already in the playlist says so; silent results say nothing.
TEST_F(LinkDispatcher, PlaylistMessagesNameTheReason) {
    const std::string choose = "Please choose a different name for the playlist!!!";
    const std::string ownFile = " is the name of one of the program's own files. ";
    struct Told {
        PlaylistResult result;
        std::string name;
        std::string message;
    } cases[] = {
        {PlaylistResult::NameTaken, "Road+Trip", choose},
        {PlaylistResult::NameRefused, "db", "\"db\"" + ownFile + choose},
        {PlaylistResult::NameRefused, "QeloPlayLists", "\"QeloPlayLists\"" + ownFile + choose},
        {PlaylistResult::NameRefused, "..", "\"..\" cannot be a file name. " + choose},
        {PlaylistResult::NameRefused, std::string(256, 'n'),
         "The name is too long: a playlist name may take 255 bytes when stored, this one takes "
         "256. " +
             choose},
        {PlaylistResult::NameRefused, "a$#",
         "The name holds \"$#\", which the playlist files keep for themselves. " + choose},
        {PlaylistResult::AlreadyThere, "My+Fav%21", "This video is already in My Fav!."},
        // Decoded bytes that are no UTF-8 text are read as Latin-1, as on the pages.
        {PlaylistResult::AlreadyThere, "Caf%E9", "This video is already in Caf\xC3\xA9."},
        {PlaylistResult::Cancelled, "x", ""},
        {PlaylistResult::NothingGiven, "", ""},
        {PlaylistResult::FileFailed, "x", ""},
    };
    for (const Told& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaylistResultMessage(c.result, c.name), c.message);
    }
    // Through the commands: the reason is the refused name's, the playlist the one added to.
    commands.result = PlaylistResult::NameRefused;
    ExpectDispatch({"favlistcreate?newname=db&.x=1",
                    true,
                    {"CreatePlaylist(db)", "Message(Zy: \"db\"" + ownFile + choose + ")"}},
                   commands);
    ExpectDispatch(
        {"favlistRename?oldurl=a&newname=..",
         true,
         {"RenamePlaylist(a,..)", "Message(Zy: \"..\" cannot be a file name. " + choose + ")",
          "ShowPlaylists(VIEW)"}},
        commands);
    commands.result = PlaylistResult::AlreadyThere;
    ExpectDispatch({"favlistadd:My+Fav%21",
                    true,
                    {"AddFavouriteTo(My+Fav%21)", "Message(Zy: This video is already in My Fav!.)",
                     "ShowPlaylists(VIEW)"}},
                   commands);
}

}  // namespace
