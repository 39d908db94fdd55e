// The manual pages of the three programs: each renders without a warning and documents every option
// of its program's own usage text; qelozy-play's also documents every exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>

#include "tools/play/ExitStatus.h"

namespace {

struct Program {
    const char* page;        // under docs/man
    const char* executable;  // under the build tree
};

// gtest prints a Program parameter as its page name.
void PrintTo(const Program& program, std::ostream* out) { *out << program.page; }

// Index 0 must stay qelozy-play's page, because the exit-status test takes kPrograms[0].
const Program kPrograms[] = {
    {"qelozy-play.1", "tools/qelozy-play"},
    {"QeloZy.1", "tools/QeloZy"},
    {"qelozy-service.1", "tools/qelozy-service"},
};

std::string PagePath(const Program& program) {
    return std::string(QELOZY_SOURCE_DIR) + "/docs/man/" + program.page;
}

// What the shell command printed on stdout.
std::string Output(const std::string& command) {
    // If popen fails the result is empty. Only stdout is read, in chunks until fread returns 0.
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> chunk;
        while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
            text.append(chunk.data(), n);
        pclose(pipe);
    }
    return text;
}

std::string Rendered(const std::string& page) {
    // col -b removes the overstrike sequences man uses for bold and underline, so the text can be
    // searched.
    return Output("MANWIDTH=80 man -l '" + page + "' 2>/dev/null | col -b");
}

class ManPage : public testing::TestWithParam<Program> {};

TEST_P(ManPage, RendersWithoutWarnings) {
    const std::string page = PagePath(GetParam());
    // The page has to render at all: otherwise the empty warning output checked below would prove
    // nothing.
    const std::string rendered =
        Output("MANWIDTH=80 man --warnings -l '" + page + "' 2>/dev/null | col -b");
    ASSERT_NE(rendered.find("EXIT STATUS"), std::string::npos) << "man did not render the page";
    // Here stderr goes into the pipe and the rendered page is dropped, so only the warnings are
    // captured.
    const std::string warnings =
        Output("MANWIDTH=80 man --warnings -l '" + page + "' 2>&1 >/dev/null");
    EXPECT_EQ(warnings, "");
}

TEST_P(ManPage, DocumentsEveryOption) {
    const std::string rendered = Rendered(PagePath(GetParam()));
    ASSERT_NE(rendered.find("OPTIONS"), std::string::npos);
    // Every option of the program's own usage text has its entry.
    const std::string usage =
        Output("'" + std::string(QELOZY_BINARY_DIR) + "/" + GetParam().executable + "' --help");
    // "sage:" matches both "Usage:" and "usage:".
    ASSERT_NE(usage.find("sage:"), std::string::npos) << GetParam().executable;
    size_t at = 0;
    int options = 0;
    while ((at = usage.find("--", at)) != std::string::npos) {
        // An option ends at the first of these characters. If none follows, end is npos, substr
        // takes the rest and the loop stops.
        const size_t end = usage.find_first_of("= \n]),", at);
        const std::string option = usage.substr(at, end - at);
        at = end;
        // A bare "--" is skipped and not counted.
        if (option == "--") continue;
        ++options;
        // An entry starts its line, alone or after its short form ("-h, --help").
        const bool entry = rendered.find("\n       " + option) != std::string::npos ||
                           rendered.find(", " + option) != std::string::npos;
        EXPECT_TRUE(entry) << GetParam().page << ": " << option;
    }
    EXPECT_GT(options, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                             std::string name;
                             // Names may not contain '-' or '.', so "qelozy-play.1" becomes
                             // "qelozyplay".
                             for (const char* c = info.param.page; *c && *c != '.'; ++c)
                                 if (*c != '-') name += *c;
                             return name;
                         });

TEST(QelozyPlayManPage, DocumentsEveryStatus) {
    const std::string rendered = Rendered(PagePath(kPrograms[0]));
    const size_t statuses = rendered.find("EXIT STATUS");
    ASSERT_NE(statuses, std::string::npos);
    // If EXAMPLES is missing, the length is huge and substr runs to the end.
    const std::string statusText = rendered.substr(statuses, rendered.find("EXAMPLES") - statuses);
    for (int status : {PLAY_EXIT_OK, PLAY_EXIT_CANNOT_OPEN, PLAY_EXIT_CANNOT_PLAY,
                       PLAY_EXIT_NOT_FLV, PLAY_EXIT_NETWORK, PLAY_EXIT_UNSUPPORTED_ADDRESS,
                       PLAY_EXIT_USAGE, PLAY_EXIT_INTERRUPTED, PLAY_EXIT_TERMINATED}) {
        // Each status number must start a seven-space-indented line and be followed by a space.
        EXPECT_NE(statusText.find("\n       " + std::to_string(status) + " "), std::string::npos)
            << "status " << status;
    }
}

}  // namespace
