// The page history as it is stored between menu processes and read back from the settings file.
#include "shell/menu/PageHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/SettingsFile.h"

namespace {

// The service base. Stored history keeps only the path after it, so the same pages can be read
// back under a different base.
constexpr char kBase[] = "http://127.0.0.1:8380/qelomedia3.0";

std::string Page(const std::string& path) { return kBase + path; }

// Builds `count` service pages with distinct paths "/p<i>?", padded with 'x' or cut to
// `pathBytes`. With the default of 12 and i = 0, the path is "/p0?xxxxxxxx".
std::vector<std::string> Pages(int count, size_t pathBytes = 12) {
    std::vector<std::string> pages;
    for (int i = 0; i < count; ++i) {
        std::string path = "/p" + std::to_string(i) + "?";
        path.resize(pathBytes, 'x');
        pages.push_back(Page(path));
    }
    return pages;
}

// The stored text holds paths only, and parsing restores the list in order. Parsing under another
// base puts that base in front instead. An empty history writes text that reads back as empty.
TEST(PageHistory, RoundTripKeepsServicePagesInOrder) {
    const std::vector<std::string> history = {
        Page("/GetHomePage.php?platform=Linux&oeminfo=&appregkey=1_2_3_4&phone=&version=3"),
        Page("/GetNewChannels.php"),
        Page("/channel.php?id=patterns"),
        Page("/help.html"),
    };
    const std::string text = FormatPageHistory(history, kBase);
    EXPECT_EQ(text.find(kBase), std::string::npos) << "paths are stored below the base";
    EXPECT_EQ(ParsePageHistory(text, kBase), history);
    // The service moved to another server meanwhile: the same pages there.
    const std::string other = "http://localhost:8380/qelomedia3.0";
    EXPECT_EQ(ParsePageHistory(text, other).front(), other +
                                                         "/GetHomePage.php?platform=Linux&"
                                                         "oeminfo=&appregkey=1_2_3_4&phone=&"
                                                         "version=3");
    EXPECT_TRUE(ParsePageHistory(FormatPageHistory({}, kBase), kBase).empty());
}

// Writing keeps only a newest run of pages: at most `kMaxStoredPages`, and only as many as fit
// within `kSettingsTextLimit` bytes. A single path longer than a value leaves nothing to keep.
TEST(PageHistory, WritingKeepsTheNewestThatFitInOneValue) {
    struct Case {
        const char* name;
        std::vector<std::string> history;
        size_t kept;  // the newest this many come back
    };
    const Case cases[] = {
        {"fifty short pages", Pages(50), 50},
        {"more than fifty", Pages(80), kMaxStoredPages},
        // 100-byte paths: ten fit in 1,023 bytes with the line ends between them, eleven do not.
        {"long pages", Pages(30, 100), 10},
        {"one page as long as a value", Pages(1, kSettingsTextLimit), 1},
        {"one page longer than a value", Pages(1, kSettingsTextLimit + 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = FormatPageHistory(c.history, kBase);
        EXPECT_LE(text.size(), kSettingsTextLimit);
        const std::vector<std::string> back = ParsePageHistory(text, kBase);
        // The expected result is the last `kept` entries, so pages are always dropped from the
        // oldest end.
        const std::vector<std::string> newest(c.history.end() - c.kept, c.history.end());
        EXPECT_EQ(back, newest);
    }
}

// Only "/a" and "/z" survive. Left out are: another host, the base followed by anything but '/',
// the bare base, and paths holding '#', '$', a space or a line break.
TEST(PageHistory, WritingLeavesOutWhatIsNotAStorablePageOfTheService) {
    const std::vector<std::string> history = {
        Page("/a"),
        "http://elsewhere.example/qelomedia3.0/b",
        "http://127.0.0.1:8380/qelomedia3.0.evil/c",  // the base, then no '/'
        kBase,                                        // the base alone
        Page("/page#part"),
        Page("/price$"),
        Page("/two words"),
        Page("/line\nbreak"),
        Page("/z"),
    };
    EXPECT_EQ(ParsePageHistory(FormatPageHistory(history, kBase), kBase),
              (std::vector<std::string>{Page("/a"), Page("/z")}));
}

// Reading keeps only absolute paths of this service. A line fails if it starts with two slashes or
// a slash and a backslash, holds a control byte, a byte above ASCII, '#' or '$', or is not
// absolute. Empty lines are skipped, and a last line with no line end still counts.
TEST(PageHistory, ReadingSkipsEveryLineThatIsNotAPathOfTheService) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"empty lines", "\n\n/a\n\n", {Page("/a")}},
        {"a whole address", "http://elsewhere.example/x\n/a", {Page("/a")}},
        {"another host by two slashes", "//elsewhere.example/x\n/a", {Page("/a")}},
        {"another host by a backslash", "/\\elsewhere.example/x\n/a", {Page("/a")}},
        {"a script address", "javascript:alert(1)\n/a", {Page("/a")}},
        {"a relative path", "a\n../b\n/c", {Page("/c")}},
        {"control bytes", std::string("/a\r\n/b\0c\n/d\t", 12) + "\n/e", {Page("/e")}},
        {"bytes above ASCII", "/caf\xc3\xa9\n/e", {Page("/e")}},
        {"the record separator's bytes", "/a#$#$\n/b#\n/c$\n/d", {Page("/d")}},
        {"the last line without its end", "/a\n/b", {Page("/a"), Page("/b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsePageHistory(c.text, kBase), c.pages);
    }
}

TEST(PageHistory, ReadingIsBounded) {
    // A text no settings value can be (a file edited by hand) gives nothing.
    std::string tooLong;
    while (tooLong.size() <= kSettingsTextLimit) tooLong += "/a\n";
    EXPECT_TRUE(ParsePageHistory(tooLong, kBase).empty());
    // More than fifty lines within a value's size: the newest fifty.
    std::string many;
    for (int i = 0; i < 200; ++i) many += (i ? "\n/" : "/") + std::to_string(i);
    // This keeps the case about the page-count cap, not the byte cap. Of the 200 lines "/0" to
    // "/199", only "/150" through "/199" come back.
    ASSERT_LE(many.size(), kSettingsTextLimit);
    const std::vector<std::string> back = ParsePageHistory(many, kBase);
    ASSERT_EQ(back.size(), kMaxStoredPages);
    EXPECT_EQ(back.front(), Page("/150"));
    EXPECT_EQ(back.back(), Page("/199"));
    // Without a base there is no service to name.
    EXPECT_TRUE(ParsePageHistory("/a", "").empty());
}

}  // namespace
