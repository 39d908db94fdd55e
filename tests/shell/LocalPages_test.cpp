// The pages the shell writes itself, and how targets from them come back.
#include "shell/menu/LocalPages.h"

#include <gtest/gtest.h>

#include "platform/HtmlTargets.h"

namespace {

TEST(LocalPages, BufferingPageShowsThePictureAndAProgressLine) {
    const std::string page = BufferingPage("/home/a b/\"x\"/images/");
    // The folder is an address: blanks and quotes cannot end the attribute or the address.
    EXPECT_NE(page.find("src=\"file:///home/a%20b/%22x%22/images/buff.gif\""), std::string::npos);
    // An empty line until the first report: no percentage stands on the page before it.
    EXPECT_NE(page.find("id=\"progress\" role=\"status\"></p>"), std::string::npos);
    EXPECT_EQ(page.find("Buffering"), std::string::npos);
}

TEST(LocalPages, ProgressScriptCarriesOnlyItsText) {
    EXPECT_EQ(BufferingProgressText("Loading", 140), "Loading 100%");
    EXPECT_EQ(BufferingProgressText("Loading", -3), "Loading 0%");
    const std::string script = BufferingProgressScript("x');alert(1);('", 50);
    EXPECT_EQ(script.find("');alert"), std::string::npos);
}

TEST(LocalPages, TermsOfServiceAreCompiledIn) {
    const std::string terms = TermsOfServicePage();
    EXPECT_NE(terms.find("<html"), std::string::npos);
    EXPECT_NE(terms.find("Accept"), std::string::npos);
    EXPECT_NE(terms.find("Decline"), std::string::npos);
}

TEST(LocalPages, TargetsOfLocalPagesLoseTheLocalBase) {
    EXPECT_EQ(TargetAsWritten("file:///favlistRename?oldurl=a", true), "favlistRename?oldurl=a");
    EXPECT_EQ(TargetAsWritten("file:///favlistRename?oldurl=a", false),
              "file:///favlistRename?oldurl=a");
    EXPECT_EQ(TargetAsWritten("file:///", true), "file:///");
    EXPECT_EQ(TargetAsWritten("qeloplay:x|y", true), "qeloplay:x|y");
}

}  // namespace
