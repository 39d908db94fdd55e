/*
 * Tests the playlist pages. A PlaylistCommands is built over a real PlaylistStore and
 * SettingsStore in a temporary program folder, with fakes for the HTML view and the window, and a
 * PlaylistService whose fetchPage, pageUrl and image callbacks record what they are asked. Each
 * test writes the index and playlist files directly, drives ShowPlaylists, OpenPlaylist or the
 * favourite commands, and checks the documents the view received, the window's caption and
 * navigations, and the files left behind. The FakeWindow's blank page goes into the same view, so
 * a page shown normally yields two documents: kBlank, then the service start followed by the
 * generated rows. Small helpers parse tags, count substrings and check UTF-8, so escaping and
 * cutting can be checked without a browser.
 */
#include "playlists/PlaylistPages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>

#include "platform/HtmlView.h"
#include "playlists/BuiltInPageStarts.h"
#include "playlists/PlaylistCommands.h"
#include "playlists/PlaylistStore.h"
#include "settings/SettingsStore.h"
#include "support/TempProgramFolder.h"

namespace {

// Marker text FakeWindow writes as its blank page, so the blank shows up among the view's
// documents.
constexpr char kBlank[] = "(blank)";
// Text the fake service returns for every path except the CSS one; Shown strips it from the front
// of a page.
constexpr char kStart[] = "<html><head><style>.hrefclass{}</style></head>";
// Returned only for "/GetCSSforPlaylist.php", so a test can tell which service text a page began
// with.
constexpr char kCssStart[] = "<html><head><style>.rowclass{}</style></head>";
// Images folder handed to PlaylistCommands; image sources on the pages are expected to begin with
// it.
constexpr char kImages[] = "file:///data/images/";

// Collects the HTML written to it: AddText appends to pending, EndOfSource moves pending into
// documents as one finished page, and Clear drops unfinished text. Scrolling and scripts have no
// effect.
class FakeView : public HtmlView {
  public:
    void Clear() override { pending.clear(); }
    void AddText(const std::string& html) override { pending += html; }
    void EndOfSource() override {
        documents.push_back(pending);
        pending.clear();
    }
    void Navigate(const std::string& address) override { navigations.push_back(address); }
    void ScrollStep(bool) override {}
    void RunScript(const std::string&) override {}

    std::string pending;
    // One entry per EndOfSource, in order; tests clear it between shows to look only at the latest
    // ones.
    std::vector<std::string> documents;
    std::vector<std::string> navigations;
};

// Shows its blank page in the view as kBlank.
class FakeWindow : public PlaylistWindow {
  public:
    // Holds the view by reference; in the fixture the view is declared before the window, so it
    // outlives it.
    explicit FakeWindow(HtmlView& view) : view_(view) {}
    void SetCaption(const std::string& text) override { caption = text; }
    void ShowBlankPage() override {
        view_.Clear();
        view_.AddText(kBlank);
        view_.EndOfSource();
    }
    // Counts the calls so a test can check that the page commands were enabled once per show.
    void EnablePageCommands() override { ++commandUpdates; }
    void NavigateTo(const std::string& address) override { navigations.push_back(address); }
    void SetCurrentPage(const std::string& page) override { currentPage = page; }

    std::string caption;
    int commandUpdates = 0;
    std::vector<std::string> navigations;
    std::string currentPage;

  private:
    HtmlView& view_;
};

// The tags of a document as (name, attributes); fails the test on any attribute that is not
// name="value", so an escape that went wrong shows as a stray attribute or tag.
struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};
// Scans from each '<'. An end tag's '/' is skipped, so its name is recorded like an opening tag's.
// Names are the lower-cased alphanumerics that follow, then attributes are read up to '>'. Text
// between tags is never examined.
std::vector<Tag> Tags(const std::string& html) {
    std::vector<Tag> tags;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        Tag tag;
        std::size_t i = at + 1;
        if (i < html.size() && html[i] == '/') ++i;
        while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i])))
            tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
        // Spaces and '/' between attributes are skipped, so a self-closing tag such as "<img ...
        // />" parses.
        while (i < html.size() && html[i] != '>') {
            if (html[i] == ' ' || html[i] == '/') {
                ++i;
                continue;
            }
            std::string name;
            while (i < html.size() && html[i] != '=' && html[i] != ' ' && html[i] != '>')
                name += html[i++];
            // Only name="value" is accepted. A bare name, name=value or a single-quoted value
            // fails the test and stops parsing, returning the tags found so far.
            if (i >= html.size() || html[i] != '=' || i + 1 >= html.size() || html[i + 1] != '"') {
                ADD_FAILURE() << "attribute without a quoted value: " << name << " in "
                              << html.substr(at, 120);
                return tags;
            }
            // The value runs to the next '"'. A correctly escaped value holds no raw quote, so a
            // quote that slipped through ends the value early and the rest shows as a stray
            // attribute.
            const std::size_t end = html.find('"', i + 2);
            tag.attributes.emplace_back(name, html.substr(i + 2, end - i - 2));
            i = end + 1;
        }
        tags.push_back(tag);
        // Resumes at the '>' just reached, so no '<' inside this tag is taken as a new tag.
        at = i;
    }
    return tags;
}

// Overlapping matches count too, because each search restarts one byte past the last match; for
// example "aaa" holds "aa" twice.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Checks only the lead and continuation byte structure. A lead byte from 0xC2 to 0xDF takes one
// continuation byte, 0xE0 to 0xEF two, and 0xF0 to 0xF4 three; any other non-ASCII lead byte
// fails. It is used to show that a cut never leaves half a character.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80                ? 1
                              : c >= 0xC2 && c < 0xE0 ? 2
                              : c >= 0xE0 && c < 0xF0 ? 3
                              : c >= 0xF0 && c < 0xF5 ? 4
                                                      : 0;
        // A sequence that runs past the end, as a cut inside a character would leave, fails here.
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Fixture on TempProgramFolder, using its folder helpers Root, Playlists, WriteFile, ReadFile,
// Exists and TakeMessages.
class PlaylistPagesTest : public TempProgramFolder {
  protected:
    void SetUp() override {
        // The base SetUp runs first, so the folder exists before any callback writes an image into
        // it.
        TempProgramFolder::SetUp();
        PlaylistService service;
        // Records each path asked for. A path listed in failing makes the fetch return false;
        // otherwise the text is kCssStart for the CSS path and kStart for everything else.
        service.fetchPage = [this](const char* path, std::string* text) {
            fetched.push_back(path);
            if (failing.count(path)) return false;
            *text = std::string(path) == "/GetCSSforPlaylist.php" ? kCssStart : kStart;
            return true;
        };
        service.pageUrl = [](const char* path) { return std::string("http://svc") + path; };
        // Writes the address as the file's content under images/, so a test can read back which
        // address each image came from.
        service.images.downloadToFile = [this](const std::string& address,
                                               const std::string& file) {
            WriteFile(Root() + "images/" + file, address);
            return 0;
        };
        // Records the image names asked for, for example "Delete.gif" once per playlists page
        // shown.
        service.images.ensureImage = [this](const std::string& name) { ensured.push_back(name); };
        // Built last, after the callbacks that capture this, with the fixture's members passed by
        // reference.
        commands =
            std::make_unique<PlaylistCommands>(store, settings, view, window, service, kImages);
    }
    void TearDown() override {
        // The commands are dropped before the base tear-down, while the folder and the other
        // members still exist.
        commands.reset();
        TempProgramFolder::TearDown();
    }

    // Path of the index file, which lists the playlist names, each followed by "$#$#".
    std::string Index() const { return Playlists() + "QeloPlayLists"; }
    // The page shown last, without the service's start.
    std::string Shown() const {
        // With no document yet, the result is "". A page that starts with neither kStart nor
        // kCssStart, such as a built-in start, is returned whole.
        if (view.documents.empty()) return {};
        std::string page = view.documents.back();
        for (const char* start : {kStart, kCssStart})
            if (page.rfind(start, 0) == 0) return page.substr(std::string(start).size());
        return page;
    }

    // Order matters: window binds to view on construction, and commands refers to all of these
    // members.
    PlaylistStore store;
    SettingsStore settings;
    FakeView view;
    FakeWindow window{view};
    std::set<std::string> failing;
    std::vector<std::string> fetched;
    std::vector<std::string> ensured;
    std::unique_ptr<PlaylistCommands> commands;
};

// With no index file, each mode shows the blank, then fetches "/Playlist.php" and shows its text
// followed by only the table's closing. The caption is "myFavs" and Delete.gif is ensured each
// time. After a deletion that leaves nothing, the window navigates to the home page and only the
// blank is written.
TEST_F(PlaylistPagesTest, EmptyIndexShowsTheServiceTextAloneOrTheHomePage) {
    for (PlaylistsMode mode : {PLAYLISTS_VIEW, PLAYLISTS_MODIFY, PLAYLISTS_ADD}) {
        SCOPED_TRACE(mode);
        view.documents.clear();
        commands->ShowPlaylists(mode);
        ASSERT_EQ(view.documents.size(), 2u);
        EXPECT_EQ(view.documents[0], kBlank);  // while the service text is fetched
        EXPECT_EQ(view.documents[1], std::string(kStart) + "</table></body></html>");
        EXPECT_EQ(window.caption, "myFavs");
    }
    // Three shows give three command updates, three fetches and three ensured images.
    EXPECT_EQ(window.commandUpdates, 3);
    EXPECT_EQ(fetched, std::vector<std::string>(3, "/Playlist.php"));
    EXPECT_EQ(ensured, std::vector<std::string>(3, "Delete.gif"));
    EXPECT_TRUE(window.navigations.empty());

    view.documents.clear();
    commands->ShowPlaylists(PLAYLISTS_AFTER_DELETE);
    EXPECT_EQ(view.documents, std::vector<std::string>{kBlank});
    EXPECT_EQ(window.navigations, std::vector<std::string>{"http://svc/GetHomePage.php"});
}

// The playlists are local: without the service's texts the pages have starts of their own (the
// create form and the rename link among them) and the user stays in myFavs.
TEST_F(PlaylistPagesTest, FailedServiceTextsGiveBuiltInStarts) {
    // An index and one playlist file are written by hand, and both service texts then fail.
    WriteFile(Index(), "Fav$#$#");
    WriteFile(Playlists() + "Fav", "videoid=a|videoname=A|##@@101$#$#");
    failing = {"/Playlist.php", "/GetCSSforPlaylist.php"};
    // Each case shows a page and names the built-in start it must begin with, plus one row text
    // that proves the rows still follow that start.
    struct Case {
        const char* what;
        std::function<void()> show;
        std::string_view start;
        const char* row;
    } cases[] = {
        {"playlists", [&] { commands->ShowPlaylists(PLAYLISTS_VIEW); }, BuiltInPlaylistsPageStart(),
         "href=\"favlistopen:Fav\""},
        {"rename view", [&] { commands->ShowPlaylists(PLAYLISTS_MODIFY); },
         BuiltInPlaylistsPageStart(), "name=\"oldurl\" value=\"Fav\""},
        {"playlist", [&] { commands->OpenPlaylist("Fav"); }, BuiltInPlaylistPageStart(),
         "href=\"favVideoDelete:a\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.documents.clear();
        c.show();
        EXPECT_TRUE(window.navigations.empty());
        ASSERT_EQ(view.documents.size(), 2u);
        // rfind at position 0 is a prefix test.
        EXPECT_EQ(view.documents[1].rfind(c.start, 0), 0u);
        EXPECT_NE(view.documents[1].find(c.row), std::string::npos);
    }
    // The built-in playlists start itself holds the create form, its name field and the rename
    // link.
    EXPECT_NE(BuiltInPlaylistsPageStart().find("action=\"favlistcreate\""), std::string::npos);
    EXPECT_NE(BuiltInPlaylistsPageStart().find("name=\"newname\""), std::string::npos);
    EXPECT_NE(BuiltInPlaylistsPageStart().find("href=\"favlistmodify\""), std::string::npos);
    EXPECT_NE(BuiltInPlaylistPageStart().find(".rowclass"), std::string::npos);
}

TEST_F(PlaylistPagesTest, PlaylistsPageRowsInEachMode) {
    // Two complete records and an incomplete tail count 2; a playlist without file counts 0;
    // the index's own tail is no entry.
    WriteFile(Index(), "My+Fav%21$#$#Empty$#$#half");
    WriteFile(Playlists() + "My+Fav%21", "videoid=a|##@@101$#$#videoid=b|##@@102$#$#videoid=c");

    // A link carries the name as stored while its text shows it decoded: "My+Fav%21" reads "My
    // Fav!".
    commands->ShowPlaylists(PLAYLISTS_VIEW);
    std::string page = Shown();
    EXPECT_EQ(page.rfind("<html><body><style>", 0), 0u);
    EXPECT_NE(page.find("<table width=\"100%\" class=\"favs\" aria-label=\"Playlists\">"),
              std::string::npos);
    EXPECT_NE(page.find("<b>View Playlists:</b>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"favlistopen:My+Fav%21\" class=\"hrefclass\" style=\"text-"
                        "decoration:none;text-underline:none;\">My Fav!</a></td><td "
                        "width=\"25%\">2 Videos</td>"),
              std::string::npos);
    EXPECT_NE(page.find("href=\"favlistopen:Empty\""), std::string::npos);
    EXPECT_NE(page.find(">0 Videos<"), std::string::npos);
    // One delete link and one Delete.gif image per playlist row, and there are two rows.
    EXPECT_EQ(Count(page, "href=\"favlistDelete:"), 2u);
    EXPECT_EQ(Count(page, "<img src=\"file:///data/images/Delete.gif\""), 2u);
    EXPECT_EQ(page.find("half"), std::string::npos);
    // 22 is the length of "</table></body></html>".
    EXPECT_EQ(page.substr(page.size() - 22), "</table></body></html>");

    // After a deletion with playlists left, the view mode.
    commands->ShowPlaylists(PLAYLISTS_AFTER_DELETE);
    // The same page as the view mode, because playlists are left.
    EXPECT_EQ(Shown(), page);

    commands->ShowPlaylists(PLAYLISTS_ADD);
    page = Shown();
    EXPECT_NE(page.find("<b>Add to existing playlists:</b>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"favlistadd:My+Fav%21\" class=\"hrefclass\" style=\"text-"
                        "decoration:none;text-underline:none;\">My Fav!</a>"),
              std::string::npos);
    EXPECT_EQ(Count(page, "href=\"favlistadd:"), 2u);

    // The rename view shows the names decoded and carries them as stored.
    commands->ShowPlaylists(PLAYLISTS_MODIFY);
    page = Shown();
    EXPECT_NE(page.find("<tr class=\"rowclass\"><td class=\"col1class\">My Fav!</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<form name=\"input\" action=\"favlistRename\" method=\"GET\"><input "
                        "type=\"hidden\" name=\"oldurl\" value=\"My+Fav%21\">"),
              std::string::npos);
    EXPECT_NE(page.find("<a href=\"favlistDelete:My+Fav%21\" class=\"verysmall\""),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"col4class\">2 Videos</td>"), std::string::npos);
    // One rename form per playlist.
    EXPECT_EQ(Count(page, "<form "), 2u);
    // The stored form never appears as shown text.
    EXPECT_EQ(page.find(">My+Fav%21<"), std::string::npos);
}

// Only the first record has a "videoid=", a name closed by '|', a non-empty name, and a number
// after "##@@" followed by "$#$#". The page must show exactly one video row, so each of the six
// other records, each lacking one of these, is left out.
TEST_F(PlaylistPagesTest, PlaylistPageShowsOneRowPerCompleteRecord) {
    const std::string good =
        "videoid=v1|videoname=Caf\xC3\xA9 & Co|thumbimg=http://t/1.jpg|provider=p|duration=1:00"
        "##@@101$#$#";
    WriteFile(Playlists() + "My+Fav%21",
              good +
                  "videoname=No Id|##@@102$#$#"          // no "videoid="
                  "videoid=v3|videoname=No Number|$#$#"  // no "##@@"
                  "videoid=v4|videoname=|##@@104$#$#"    // empty name
                  "videoid=v5|videoname=Unclosed##@@105$#$#"
                  "videoid=v6|videoname=Empty Number|##@@$#$#"
                  "videoid=v7|videoname=Tail|##@@107");  // incomplete
    commands->OpenPlaylist("My+Fav%21");

    EXPECT_EQ(window.caption, "myFavs: My Fav!");
    EXPECT_EQ(commands->CurrentPlaylist(), "My+Fav%21");
    EXPECT_EQ(window.currentPage, "My+Fav%21");
    // Opening a playlist fetches the CSS text only.
    EXPECT_EQ(fetched, std::vector<std::string>{"/GetCSSforPlaylist.php"});
    ASSERT_EQ(view.documents.size(), 2u);
    EXPECT_EQ(view.documents[0], kBlank);
    EXPECT_EQ(view.documents[1].rfind(kCssStart, 0), 0u);
    const std::string page = Shown();
    EXPECT_NE(page.find("<table width=\"100%\" class=\"favs\" aria-label=\"Playlist My Fav!\">"),
              std::string::npos);
    EXPECT_NE(page.find("<tr width=\"100%\"><td>Playlist:</td><td><b>My Fav!</b></td>"),
              std::string::npos);
    // The play link joins the id and the form-encoded name with '|': spaces become '+', '&'
    // becomes %26, and the é appears as "%E9".
    const std::string play = "href=\"favlistplay:v1|Caf%E9+%26+Co\"";
    EXPECT_EQ(Count(page, play), 2u);  // thumbnail and name
    // The thumbnail is the record's number plus ".jpg" in the images folder.
    EXPECT_NE(page.find("src=\"file:///data/images/101.jpg\""), std::string::npos);
    // The shown name keeps its raw UTF-8 and escapes '&'.
    EXPECT_NE(page.find(">Caf\xC3\xA9 &amp; Co</a>"), std::string::npos);
    EXPECT_NE(page.find("href=\"favVideoDelete:v1\""), std::string::npos);
    EXPECT_EQ(Count(page, "favVideoDelete:"), 1u);
    // "<tr " matches only rows with attributes: the header row and the one video row.
    EXPECT_EQ(Count(page, "<tr "), 2u);  // the header and the one row
    EXPECT_EQ(page.substr(page.size() - 22), "</table></body></html>");
}

// "Gone" has no file and "Empty" has an empty one. Either way OpenPlaylist shows the playlists
// page and the caption stays "myFavs", yet the name still becomes the current playlist.
TEST_F(PlaylistPagesTest, PlaylistWithoutVideosShowsThePlaylists) {
    WriteFile(Index(), "Gone$#$#Empty$#$#");
    WriteFile(Playlists() + "Empty", "");
    for (const char* name : {"Gone", "Empty"}) {
        SCOPED_TRACE(name);
        commands->OpenPlaylist(name);
        EXPECT_EQ(window.caption, "myFavs");
        EXPECT_EQ(commands->CurrentPlaylist(), name);
        EXPECT_NE(Shown().find("View Playlists:"), std::string::npos);
    }
}

// Markup-like values are used as playlist names, ids, video names and thumbnail numbers. Every
// resulting page may then hold only the allowed tags, with no attribute name starting "on" and no
// value starting "javascript:".
TEST_F(PlaylistPagesTest, ValuesShowAsTextAndRunNothing) {
    const std::vector<std::string> hostile = {
        "<img src=x onerror=alert(1)>", "\"><script>alert(1)</script>", "x onmouseover=alert(1)",
        "' onfocus='alert(1)", "a&amp;b</a><a href=javascript:alert(1)>"};
    std::string index;
    std::string records;
    int number = 101;
    for (const std::string& value : hostile) {
        index += value + "$#$#";
        records += "videoid=" + value + "|videoname=" + value + "|##@@" + value + "$#$#";
        // After each value's record comes a plain record numbered from 101 up, so every file holds
        // both kinds.
        records += "videoid=id|videoname=n|##@@" + std::to_string(number++) + "$#$#";
    }
    WriteFile(Index(), index);
    // A hostile images folder too.
    commands = std::make_unique<PlaylistCommands>(
        store, settings, view, window,
        PlaylistService{[](const char*, std::string* text) {
                            *text = kStart;
                            return true;
                        },
                        [](const char* path) { return std::string(path); },
                        {}},
        "file:///x\" onload=\"alert(1)/");
    for (const std::string& value : hostile) {
        // Only values that pass IsPlaylistName get a file; the others, such as those holding '/',
        // remain index entries only.
        if (PlaylistStore::IsPlaylistName(value)) WriteFile(Playlists() + value, records);
    }
    WriteFile(Playlists() + "Fav", records);

    std::vector<std::string> pages;
    for (PlaylistsMode mode : {PLAYLISTS_VIEW, PLAYLISTS_MODIFY, PLAYLISTS_ADD}) {
        commands->ShowPlaylists(mode);
        pages.push_back(Shown());
    }
    commands->OpenPlaylist("Fav");
    pages.push_back(Shown());
    // pages holds, in order, the view, rename and add pages, the Fav playlist, and the playlist
    // named by the first value.
    commands->OpenPlaylist(hostile[0]);
    pages.push_back(Shown());
    // The only tag names the pages may use.
    const std::set<std::string> allowed = {"html",  "body",  "table",    "tr",  "td",
                                           "b",     "font",  "a",        "img", "form",
                                           "input", "style", "colgroup", "col", "p"};
    for (const std::string& page : pages) {
        for (const Tag& tag : Tags(page)) {
            EXPECT_TRUE(allowed.count(tag.name)) << tag.name << " in " << page;
            for (const auto& [name, value] : tag.attributes) {
                EXPECT_NE(name.rfind("on", 0), 0u) << name << " in " << page;
                EXPECT_NE(value.rfind("javascript:", 0), 0u) << page;
            }
        }
    }
    // The hostile name is shown as written and carried as stored.
    EXPECT_NE(pages[0].find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(pages[0].find("href=\"favlistopen:x onmouseover=alert(1)\""), std::string::npos);
    EXPECT_NE(pages[1].find("value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""),
              std::string::npos);
    // In the Fav page, single quotes in an id are escaped as &#39;.
    EXPECT_NE(pages[3].find("href=\"favVideoDelete:&#39; onfocus=&#39;alert(1)\""),
              std::string::npos);
    // A thumbnail "number" stays one file name inside the images folder.
    EXPECT_NE(pages[3].find("src=\"file:///x&quot; onload=&quot;alert(1)/x%20onmouseover%3Dalert%"
                            "281%29.jpg\""),
              std::string::npos);
}

// CutEncoded keeps at most limit bytes, cutting back so that no "%XX" escape is split and no UTF-8
// character is split, whether raw or as a run of escapes.
TEST(CutEncoded, NeverSplitsAnEscapeOrACharacter) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string kept;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"ab%21", 4, "ab"},
        {"ab%21", 3, "ab"},
        {"ab%21x", 5, "ab%21"},
        {"a%C3%9C", 4, "a"},  // the lead escape alone would be half a character
        {"a%C3%9C", 6, "a"},
        {"a%C3%9Cb", 7, "a%C3%9C"},
        {"a%E2%82%ACb", 9, "a"},
        {"a%E2%82%ACb", 10, "a%E2%82%AC"},
        {"a\xC3\x9C", 2, "a"},  // raw UTF-8
        {"a%zzb", 3, "a"},      // a '%' keeps the two characters its decoder takes
        {"a%zzb", 4, "a%zz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutEncoded(c.text, c.limit), c.kept) << c.text << " " << c.limit;
}

// A name of 1500 "€&" pairs and a 5000-byte id show how long values are cut.
TEST_F(PlaylistPagesTest, LongValuesAreCutToFitTheirRows) {
    std::string longName;
    for (int i = 0; i < 1500; ++i) longName += "\xE2\x82\xAC&";  // 4 bytes, 8 escaped
    const std::string ordinary = "videoid=short|videoname=" + longName + "|##@@101$#$#";
    const std::string longId =
        "videoid=" + std::string(5000, 'i') + "|videoname=Long Id|##@@102$#$#";
    WriteFile(Playlists() + "Fav", ordinary + longId);
    commands->OpenPlaylist("Fav");
    const std::string page = Shown();

    // The video with the long name keeps its row, within the row limit.
    const std::size_t begin = page.find("<tr width=\"100%\" class=\"rowclass\">");
    ASSERT_NE(begin, std::string::npos);
    const std::size_t end = page.find("</tr>", begin) + 5;
    const std::string row = page.substr(begin, end - begin);
    // The row is within kPageRowLimit and no more than 16 bytes short of it, so the name was cut
    // to fill the row rather than dropped.
    EXPECT_LE(row.size(), kPageRowLimit);
    EXPECT_GT(row.size(), kPageRowLimit - 16);
    EXPECT_TRUE(IsUtf8(row));
    EXPECT_EQ(Count(row, "href=\"favVideoDelete:short\""), 1u);
    // The shown name ends with a whole character and a whole entity.
    const std::size_t shownEnd = row.find("</a></td><td class=\"col3class\"");
    // The shown name is the text between the last '>' before the closing "</a>" and that closing.
    const std::string shown =
        row.substr(row.rfind('>', shownEnd - 1) + 1, shownEnd - row.rfind('>', shownEnd - 1) - 1);
    EXPECT_GT(shown.size(), 1000u);
    const std::string whole = HtmlEscape(longName);
    EXPECT_EQ(whole.rfind(shown, 0), 0u);
    // The next byte of the full escaped name begins an entity or a character, so the cut fell
    // between two of them.
    EXPECT_TRUE(whole[shown.size()] == '&' || whole[shown.size()] == '\xE2');
    // The encoded name in the play links is cut to 255 bytes between characters: 21 times
    // "%E2%82%AC%26" is 252 bytes, and the escapes of the next character would not fit.
    const std::size_t play = row.find("favlistplay:short|") + 18;
    const std::string encoded = row.substr(play, row.find('"', play) - play);
    EXPECT_EQ(encoded.size(), 252u);
    EXPECT_EQ(encoded.substr(encoded.size() - 12), "%E2%82%AC%26");

    // A video id is never cut (it would be another video's): that row is left out.
    EXPECT_EQ(page.find("Long Id"), std::string::npos);
}

// The commands change the playlists and show nothing: the page that follows each one is the link
// dispatcher's to show, as it is here.
TEST_F(PlaylistPagesTest, FavouritesFromLinkToPlaylist) {
    const std::string link =
        "videoid=v1|videoname=One|thumbimg=http://t/101.jpg|provider=p|duration=0:10";
    commands->KeepFavourite(link);
    EXPECT_EQ(commands->PendingVideoLink(), link);
    EXPECT_TRUE(view.documents.empty());
    commands->ShowPlaylists(PLAYLISTS_ADD);
    // The add mode, without playlists: the video waiting is named.
    EXPECT_EQ(Shown(),
              "<p role=\"status\" class=\"favstatus\" style=\"overflow-wrap:anywhere;word-break:"
              "break-word\">Adding &quot;One&quot;: choose a playlist or make a new one.</p>"
              "</table></body></html>");

    // A new playlist takes the waiting video.
    EXPECT_EQ(commands->CreatePlaylist("My+Fav%21"), PlaylistResult::Ok);
    EXPECT_EQ(commands->PendingVideoLink(), link);
    EXPECT_EQ(commands->AddFavouriteTo("My+Fav%21"), PlaylistResult::Ok);
    EXPECT_EQ(store.ReadIndex(), "My+Fav%21$#$#");
    EXPECT_EQ(ReadFile(Playlists() + "My+Fav%21"), link + "##@@101$#$#");
    EXPECT_EQ(ReadFile(Root() + "images/101.jpg"), "http://t/101.jpg");
    EXPECT_EQ(commands->PendingVideoLink(), "");
    commands->ShowPlaylists(PLAYLISTS_VIEW);
    EXPECT_NE(Shown().find("favlistopen:My+Fav%21"), std::string::npos);
    EXPECT_NE(Shown().find(">1 Videos<"), std::string::npos);

    // A second video through the add mode.
    commands->KeepFavourite("videoid=v2|videoname=Two|thumbimg=http://t/102.jpg|");
    commands->ShowPlaylists(PLAYLISTS_ADD);
    EXPECT_NE(Shown().find("href=\"favlistadd:My+Fav%21\""), std::string::npos);
    EXPECT_EQ(commands->AddFavouriteTo("My+Fav%21"), PlaylistResult::Ok);
    EXPECT_EQ(store.CountRecords("My+Fav%21"), 2);
    EXPECT_TRUE(Exists(Root() + "images/102.jpg"));
    // Without a waiting video nothing is added.
    EXPECT_EQ(commands->AddFavouriteTo("My+Fav%21"), PlaylistResult::NothingGiven);
    EXPECT_EQ(store.CountRecords("My+Fav%21"), 2);
    commands->ShowPlaylists(PLAYLISTS_VIEW);
    EXPECT_NE(Shown().find(">2 Videos<"), std::string::npos);
    // A playlist that cannot take videos refuses; the video is not kept for another try.
    commands->KeepFavourite("videoid=v3|");
    // The index's own name is refused, and the pending link is dropped anyway.
    EXPECT_EQ(commands->AddFavouriteTo("QeloPlayLists"), PlaylistResult::NameRefused);
    EXPECT_EQ(commands->PendingVideoLink(), "");

    // Deleting works in the playlist opened last.
    commands->OpenPlaylist("My+Fav%21");
    // Deletes by id in the playlist opened last; removing its last video also removes its file.
    EXPECT_EQ(commands->DeleteVideo("v1"), PlaylistResult::Ok);
    EXPECT_EQ(store.CountRecords("My+Fav%21"), 1);
    EXPECT_EQ(commands->DeleteVideo("v2"), PlaylistResult::Ok);
    EXPECT_FALSE(Exists(Playlists() + "My+Fav%21"));
    EXPECT_EQ(commands->DeletePlaylist("My+Fav%21"), PlaylistResult::Ok);
    EXPECT_EQ(store.ReadIndex(), "");
    // None of these commands report anything through the message channel.
    EXPECT_TRUE(TakeMessages().empty());
}

// Names are stored form-encoded; the title and every row show them as typed, the commands carry
// them as stored.
TEST_F(PlaylistPagesTest, TitleAndRenameViewShowDecodedNames) {
    // Each stored name is form-decoded ('+' to a space, %XX to a byte), and in a row also
    // HTML-escaped; for example "100%25+%2B1" becomes "100% +1".
    struct Case {
        const char* stored;
        const char* shown;       // in the title and as the row's text
        const char* shownInRow;  // HTML-escaped
    } cases[] = {
        {"Caf%C3%A9+list", "Caf\xC3\xA9 list", "Caf\xC3\xA9 list"},
        {"My+Fav%21", "My Fav!", "My Fav!"},
        {"Patterns+%26+more", "Patterns & more", "Patterns &amp; more"},
        {"100%25+%2B1", "100% +1", "100% +1"},
    };
    std::string index;
    for (const Case& c : cases) {
        index += std::string(c.stored) + "$#$#";
        WriteFile(Playlists() + c.stored, "videoid=a|videoname=A|##@@101$#$#");
    }
    WriteFile(Index(), index);
    commands->ShowPlaylists(PLAYLISTS_MODIFY);
    const std::string renameView = Shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_NE(renameView.find(std::string("<td class=\"col1class\">") + c.shownInRow + "</td>"),
                  std::string::npos);
        EXPECT_NE(renameView.find(std::string("name=\"oldurl\" value=\"") + c.stored + "\""),
                  std::string::npos);
        EXPECT_NE(renameView.find(std::string("aria-label=\"New name for ") + c.shownInRow + "\""),
                  std::string::npos);
        // The stored form is never a row's text.
        EXPECT_EQ(renameView.find(std::string(">") + c.stored + "<"), std::string::npos);
        commands->OpenPlaylist(c.stored);
        EXPECT_EQ(window.caption, std::string("myFavs: ") + c.shown);
        EXPECT_EQ(commands->CurrentPlaylist(), c.stored);
        EXPECT_EQ(window.currentPage, c.stored);
    }
}

// The page after an add says so once; the add page names the video waiting.
TEST_F(PlaylistPagesTest, AddsAreNamedAndConfirmedOnThePage) {
    const std::string adding =
        "Adding &quot;Caf\xC3\xA9 &amp; Co&quot;: choose a playlist or make a new one.";
    WriteFile(Index(), "Road+Trip%21$#$#");
    commands->KeepFavourite("videoid=v1|videoname=Caf\xC3\xA9 & Co|thumbimg=http://t/1.jpg|");
    commands->ShowPlaylists(PLAYLISTS_ADD);
    EXPECT_NE(Shown().find(adding), std::string::npos);
    // find and rfind agree, so there is exactly one status paragraph.
    EXPECT_EQ(Shown().find("role=\"status\""), Shown().rfind("role=\"status\""));

    EXPECT_EQ(commands->AddFavouriteTo("Road+Trip%21"), PlaylistResult::Ok);
    commands->ShowPlaylists(PLAYLISTS_VIEW);
    const std::string added =
        "<p role=\"status\" class=\"favstatus\" style=\"overflow-wrap:"
        "anywhere;word-break:break-word\">Added to Road Trip!.</p>";
    EXPECT_EQ(Shown().rfind(added, 0), 0u);
    // Once only, and not for an add that did not happen.
    commands->ShowPlaylists(PLAYLISTS_VIEW);
    EXPECT_EQ(Shown().find("Added to"), std::string::npos);
    commands->KeepFavourite("videoid=v1|videoname=Again|");
    EXPECT_EQ(commands->AddFavouriteTo("Road+Trip%21"), PlaylistResult::AlreadyThere);
    commands->ShowPlaylists(PLAYLISTS_VIEW);
    EXPECT_EQ(Shown().find("Added to"), std::string::npos);
    EXPECT_EQ(store.CountRecords("Road+Trip%21"), 1);
    // Without a video waiting, the add page names none.
    commands->ShowPlaylists(PLAYLISTS_ADD);
    EXPECT_EQ(Shown().find("Adding"), std::string::npos);
}

// What the deletion questions name: the video of the key in the playlist opened last.
TEST_F(PlaylistPagesTest, VideoNameAndCountForTheQuestions) {
    WriteFile(Index(), "Fav$#$#");
    WriteFile(Playlists() + "Fav",
              "videoid=a|videoname=First|##@@101$#$#videoid=b|videoname=Second|##@@102$#$#");
    commands->OpenPlaylist("Fav");
    EXPECT_EQ(commands->VideoName("a"), "First");
    EXPECT_EQ(commands->VideoName("b"), "Second");
    EXPECT_EQ(commands->VideoName("zz"), "");
    EXPECT_EQ(commands->CountVideos("Fav"), 2);
    EXPECT_EQ(commands->CountVideos("None"), 0);
}

}  // namespace
