// The name a page gives screen readers.
#include "shell/menu/PageName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/TextEscapes.h"

namespace {

TEST(PageName, TheSoftKeyWordIsNoPartOfTheName) {
    struct Case {
        std::string title, name;
    } cases[] = {
        {"Help:Back", "Help"},
        {"Zy:Channels", "Zy"},
        {"Not connected:Back", "Not connected"},
        {"News: today:Back", "News"},  // the first colon ends the caption, as for the window
        {"Terms of service", ""},      // no soft-key word: the title is the name already
        {":Back", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenPageName(c.title), c.name) << c.title;
}

TEST(PageName, TheRenamingScriptCarriesAnyNameOnlyAsItsText) {
    for (const std::string& name :
         {std::string("Café & <b>Friends</b>"), std::string("it's \\'); alert(1); ('"),
          std::string("two\nlines\u2028more"), std::string("%41")}) {
        const std::string script = RenameDocumentScript(name);
        EXPECT_EQ(std::count(script.begin(), script.end(), '\''), 2) << name;
        for (char c : {'\\', '\n', '<', '"'}) EXPECT_EQ(script.find(c), std::string::npos) << name;
        const size_t open = script.find('\'') + 1;
        EXPECT_EQ(PercentDecode(script.substr(open, script.find('\'', open) - open)), name);
    }
}

}  // namespace
