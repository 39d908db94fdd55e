// qelozy-play's manual page: it renders without a warning, and it documents every exit status and
// every option the program knows.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tools/play/ExitStatus.h"

namespace {

const std::string kPage = std::string(QELOZY_SOURCE_DIR) + "/docs/man/qelozy-play.1";

// What the shell command printed on stdout.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> chunk;
        while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
            text.append(chunk.data(), n);
        pclose(pipe);
    }
    return text;
}

TEST(QelozyPlayManPage, RendersWithoutWarnings) {
    const std::string rendered =
        Output("MANWIDTH=80 man --warnings -l '" + kPage + "' 2>/dev/null | col -b");
    ASSERT_NE(rendered.find("EXIT STATUS"), std::string::npos) << "man did not render the page";
    const std::string warnings =
        Output("MANWIDTH=80 man --warnings -l '" + kPage + "' 2>&1 >/dev/null");
    EXPECT_EQ(warnings, "");
}

TEST(QelozyPlayManPage, DocumentsEveryStatusAndOption) {
    const std::string rendered = Output("MANWIDTH=80 man -l '" + kPage + "' 2>/dev/null | col -b");
    const size_t statuses = rendered.find("EXIT STATUS");
    ASSERT_NE(statuses, std::string::npos);
    const std::string statusText = rendered.substr(statuses, rendered.find("EXAMPLES") - statuses);
    for (int status : {PLAY_EXIT_OK, PLAY_EXIT_CANNOT_OPEN, PLAY_EXIT_CANNOT_PLAY,
                       PLAY_EXIT_NOT_FLV, PLAY_EXIT_NETWORK, PLAY_EXIT_UNSUPPORTED_ADDRESS,
                       PLAY_EXIT_USAGE, PLAY_EXIT_INTERRUPTED, PLAY_EXIT_TERMINATED}) {
        EXPECT_NE(statusText.find("\n       " + std::to_string(status) + " "), std::string::npos)
            << "status " << status;
    }
    // Every option of the program's own usage text has its entry.
    const std::string usage =
        Output("'" + std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play' --help");
    ASSERT_NE(usage.find("usage:"), std::string::npos);
    size_t at = 0;
    int options = 0;
    while ((at = usage.find("--", at)) != std::string::npos) {
        const size_t end = usage.find_first_of("=  \n", at);
        const std::string option = usage.substr(at, end - at);
        at = end;
        if (option == "--") continue;
        ++options;
        // An entry starts its line, alone or after its short form ("-h, --help").
        const bool entry = rendered.find("\n       " + option) != std::string::npos ||
                           rendered.find(", " + option) != std::string::npos;
        EXPECT_TRUE(entry) << option;
    }
    EXPECT_GT(options, 0);
}

}  // namespace
