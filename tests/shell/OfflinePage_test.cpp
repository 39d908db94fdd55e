// The page shown in place of a service page that could not be loaded.
#include "shell/menu/OfflinePage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/TextEscapes.h"
#include "platform/HtmlTargets.h"

namespace {

// Counts every place `part` starts in `text`, overlapping ones included, because each search
// resumes one byte after the last hit; for example, "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each failed address must show up exactly once, in its escaped form. The page must hold exactly
// one link, and its target must be the retry target, so no address can add markup, a script or a
// second link.
TEST(OfflinePage, TheFailedAddressIsOnlyEverText) {
    struct Case {
        const char* name;
        std::string address;
        std::string shown;  // how the address must appear
    } cases[] = {
        {"plain", "http://127.0.0.1:8380/qelomedia3.0/GetHomePage.php?a=1&b=2",
         "http://127.0.0.1:8380/qelomedia3.0/GetHomePage.php?a=1&amp;b=2"},
        {"markup", "http://x/<script>alert(1)</script>",
         "http://x/&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"quotes end no attribute", "http://x/\"><a href='javascript:1'>",
         "http://x/&quot;&gt;&lt;a href=&#39;javascript:1&#39;&gt;"},
        {"field names stay text", "http://x/@RETRY@@REASON@", "http://x/@RETRY@@REASON@"},
    };
    for (const auto& c : cases) {
        const std::string page = OfflinePage(c.address, LoadFailure::Refused);
        ASSERT_FALSE(page.empty()) << c.name;
        EXPECT_EQ(Count(page, c.shown), 1u) << c.name;
        EXPECT_EQ(Count(page, "<script"), 0u) << c.name;
        EXPECT_EQ(Count(page, "<a "), 1u) << c.name;
        EXPECT_EQ(Count(page, "href=\""), 1u) << c.name;
        EXPECT_EQ(Count(page, std::string("href=\"") + kOfflineRetryTarget + "\""), 1u) << c.name;
    }
}

TEST(OfflinePage, ALongAddressIsCutBetweenCharacters) {
    // 'é' is two bytes: at every offset the cut must keep whole characters.
    for (size_t pad = 0; pad < 2; ++pad) {
        std::string address = "http://x/" + std::string(pad, 'a');
        while (address.size() < 400) address += "\xC3\xA9";
        const std::string page = OfflinePage(address, LoadFailure::Other);
        const size_t start = page.find("http://x/");
        const size_t end = page.find("&hellip;", start);
        ASSERT_NE(end, std::string::npos) << pad;
        // The shown part runs from the address to the ellipsis. It must be at most 200 bytes, end
        // on 'a', '/' or the second byte of 'é', and be an unchanged prefix of the address.
        const std::string shown = page.substr(start, end - start);
        EXPECT_LE(shown.size(), 200u) << pad;
        EXPECT_EQ(shown.back() == 'a' || shown.back() == '/' ||
                      static_cast<unsigned char>(shown.back()) == 0xA9,
                  true)
            << pad;
        EXPECT_EQ(address.compare(0, shown.size(), shown), 0) << pad;
    }
}

// The five reasons must give five different texts. Each text must appear once, escaped, as the
// whole content between a '>' and a '<', and no reason field may be left unfilled.
TEST(OfflinePage, EachReasonHasItsOwnWordsOnThePage) {
    std::set<std::string> texts;
    for (LoadFailure reason :
         {LoadFailure::Refused, LoadFailure::TimedOut, LoadFailure::HostNotFound,
          LoadFailure::NoNetwork, LoadFailure::Other}) {
        const std::string text = LoadFailureText(reason);
        texts.insert(text);
        const std::string page = OfflinePage("http://x/", reason);
        // The words go in escaped, as the address does ("service's" holds a quote).
        EXPECT_EQ(Count(page, "@REASON@"), 0u);
        EXPECT_EQ(Count(page, ">" + HtmlEscape(text) + "<"), 1u) << text;
    }
    EXPECT_EQ(texts.size(), 5u);
}

TEST(OfflinePage, RetryComesBackFromTheViewAsWritten) {
    EXPECT_EQ(TargetAsWritten(std::string("file:///") + kOfflineRetryTarget, true),
              kOfflineRetryTarget);
}

}  // namespace
