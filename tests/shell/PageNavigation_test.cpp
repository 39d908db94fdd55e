// Page history, the Back command and the title conventions, through a fake window.
#include "shell/menu/PageNavigation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/menu/PageHistory.h"

namespace {

constexpr char kBase[] = "http://svc:8380/qelomedia3.0";

class FakeWindow : public NavigationHost {
  public:
    void SetCaption(const std::string& c) override { caption = c; }
    void SetSoftkeys(SoftkeyBar b) override { bar = b; }
    void EnableMenuItem(ShellCommand item, bool enabled) override { items[item] = enabled; }
    void NavigateTo(const std::string& address) override { navigated.push_back(address); }
    void SetBusyCursor(bool b) override { busy = b; }
    void EnsureImage(const char* name) override { images.push_back(name); }

    std::string caption = "(none)";
    SoftkeyBar bar = BAR_CHANNELS;
    std::map<int, bool> items;
    std::vector<std::string> navigated;
    std::vector<std::string> images;
    bool busy = false;
};

class PageNavigationTest : public ::testing::Test {
  protected:
    static std::string Url(const char* path) { return std::string(kBase) + path; }
    // What the view reports for a navigation to `address`.
    void Visit(const std::string& address) {
        navigation.OnBeforeNavigate(address);
        navigation.OnNavigateComplete(address);
    }
    FakeWindow window;
    PageNavigation navigation{window, [](const char* path) { return Url(path); }};
};

TEST_F(PageNavigationTest, BackReturnsToThePreviousPageAndItsNavigationRestoresTheHistory) {
    const std::string a = Url("/a"), b = Url("/b"), c = Url("/c");
    Visit(a);
    Visit(b);
    Visit(c);
    navigation.Back();
    ASSERT_EQ(window.navigated, std::vector<std::string>{b});
    EXPECT_EQ(navigation.History(), std::vector<std::string>{a});
    Visit(b);
    EXPECT_EQ(navigation.History(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(navigation.CurrentPage(), b);
}

TEST_F(PageNavigationTest, BackWithNothingBehindGoesHomeWithoutQuery) {
    navigation.Back();  // empty history
    Visit(Url("/only"));
    navigation.Back();  // only the shown page
    EXPECT_EQ(window.navigated,
              (std::vector<std::string>{Url("/GetHomePage.php"), Url("/GetHomePage.php")}));
    EXPECT_TRUE(navigation.History().empty());
}

// A video ends one menu process and starts another on the page it left: Back must lead where it
// led before the video, through the stored text of the history.
TEST_F(PageNavigationTest, BackAfterAHandOverLeadsWhereItLedBefore) {
    const std::string home = Url("/GetHomePage.php?platform=Linux"),
                      channels = Url("/GetNewChannels.php"),
                      channel = Url("/channel.php?id=patterns");
    struct Case {
        const char* name;
        bool playlistShown;  // the video was picked on a playlist page (a local page)
    };
    for (const Case& c : {Case{"from a service page", false}, Case{"from a playlist", true}}) {
        SCOPED_TRACE(c.name);
        FakeWindow before;
        PageNavigation first{before, [](const char* path) { return Url(path); }};
        for (const std::string& page : {home, channels, channel}) {
            first.OnBeforeNavigate(page);
            first.OnNavigateComplete(page);
        }
        if (c.playlistShown) first.SetCurrentPage("My list");
        const std::string stored = FormatPageHistory(first.EarlierPages(), kBase);
        const std::string returnTo = first.CurrentPage();

        FakeWindow after;
        PageNavigation second{after, [](const char* path) { return Url(path); }};
        second.SetEarlierPages(ParsePageHistory(stored, kBase));
        if (!c.playlistShown) {
            // The new process reopens the page it was left on.
            second.OnBeforeNavigate(returnTo);
            second.OnNavigateComplete(returnTo);
        } else {
            second.SetCurrentPage(returnTo);
        }
        first.Back();
        second.Back();
        EXPECT_EQ(after.navigated, before.navigated);
        ASSERT_EQ(after.navigated.size(), 1u);
        EXPECT_EQ(after.navigated[0], channels);
        EXPECT_EQ(second.History(), first.History());
    }
}

TEST_F(PageNavigationTest, TheBackgroundPictureIsNotAPage) {
    Visit(Url("/a"));
    navigation.OnBeforeNavigate(Url("/img/bg.gif"));
    EXPECT_EQ(navigation.History(), std::vector<std::string>{Url("/a")});
    EXPECT_EQ(navigation.CurrentPage(), Url("/a"));
}

TEST_F(PageNavigationTest, HomePageDisablesBackAndHomeOtherPagesEnableThem) {
    Visit(Url("/GetHomePage.php?platform=Linux"));
    EXPECT_FALSE(window.items[CMD_BACK_MENU]);
    EXPECT_FALSE(window.items[CMD_HOME]);
    EXPECT_TRUE(window.items[CMD_VBOX]);
    // The home page with a query makes sure the buffering picture is there.
    EXPECT_EQ(window.images, std::vector<std::string>{"buff.gif"});
    Visit(Url("/GetNewChannels.php"));
    EXPECT_TRUE(window.items[CMD_BACK_MENU]);
    EXPECT_TRUE(window.items[CMD_HOME]);
    navigation.SetVBoxEnabled(false);
    Visit(Url("/GetHomePage.php"));
    EXPECT_FALSE(window.items[CMD_VBOX]);
    EXPECT_EQ(window.images.size(), 1u);  // without a query: no picture fetched
}

TEST_F(PageNavigationTest, TitlesSetCaptionAndSoftkeys) {
    struct Case {
        const char* title;
        const char* caption;  // what the window shows afterwards
        SoftkeyBar bar;
    };
    const Case cases[] = {
        {"Zy:Channels", "Zy", BAR_CHANNELS},
        {"Test Patterns:Back", "Test Patterns", BAR_BACK},
        {"no colon here", "Test Patterns", BAR_BACK},  // caption kept, bar kept
        {"a:b:Channels", "a", BAR_CHANNELS},
        {":Back", "", BAR_BACK},
    };
    for (const Case& c : cases) {
        navigation.OnTitle(c.title);
        EXPECT_EQ(window.caption, c.caption) << c.title;
        EXPECT_EQ(window.bar, c.bar) << c.title;
    }
}

TEST_F(PageNavigationTest, BufferingTitleKeepsTheShownCaptionButStoresTheNewOne) {
    navigation.OnTitle("Shown:Channels");
    navigation.OnTitle("Later:QeloBuffering");
    EXPECT_EQ(window.caption, "Shown");
    EXPECT_EQ(navigation.Caption(), "Later");
    navigation.OnTitle("plain");
    EXPECT_EQ(window.caption, "Later");
}

TEST_F(PageNavigationTest, CaptionIsCutAt63CharactersNeverInsideOne) {
    std::string title;
    for (int i = 0; i < 70; ++i) title += "\xC3\xA9";  // 'é', two bytes each
    navigation.OnTitle(title + ":Back");
    EXPECT_EQ(window.caption.size(), 63u * 2);
    EXPECT_EQ(window.caption.substr(0, 2), "\xC3\xA9");
}

TEST_F(PageNavigationTest, MalformedTextCannotStretchTheCaption) {
    // Continuation bytes without a lead byte count as characters of at most four bytes each, so
    // the 63-character caption stays within 63 * 4 bytes.
    navigation.OnTitle(std::string(2000, '\x95') + ":Back");
    EXPECT_EQ(window.caption, std::string(63 * 4, '\x95'));
}

TEST_F(PageNavigationTest, OverLongNotificationsReadAsEmpty) {
    const std::string longTarget = Url("/") + std::string(kMaxNotificationCharacters, 'x');
    navigation.OnBeforeNavigate(longTarget);
    EXPECT_EQ(navigation.History(), std::vector<std::string>{""});
    navigation.OnTitle(std::string(kMaxNotificationCharacters, 'a') + ":Back");
    EXPECT_EQ(window.caption, kDefaultCaption);
    EXPECT_EQ(window.bar, BAR_CHANNELS);
}

}  // namespace

TEST_F(PageNavigationTest, ReloadLoadsTheCurrentPageAgainInItsPlaceInTheHistory) {
    const std::string a = Url("/a"), failed = Url("/failed");
    Visit(a);
    navigation.OnBeforeNavigate(failed);  // the load failed: no completion follows
    navigation.Reload();
    ASSERT_EQ(window.navigated, std::vector<std::string>{failed});
    Visit(failed);
    EXPECT_EQ(navigation.History(), (std::vector<std::string>{a, failed}));
    navigation.Back();
    EXPECT_EQ(window.navigated.back(), a);
}

TEST_F(PageNavigationTest, ReloadLeavesTheProgramsOwnPagesAlone) {
    Visit(Url("/a"));
    navigation.SetCurrentPage("My list");  // a playlist page shows
    navigation.Reload();
    EXPECT_TRUE(window.navigated.empty());
}
