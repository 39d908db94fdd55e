// Direct locations: what a command line, the Open Location dialog or a drop may name, the name it
// plays under, and how a handed-over link is told apart from a service link.
#include "shell/process/DirectLocation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DirectLocation, PlayableLocations) {
    struct Case {
        const char* text;
        const char* folder;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/v/a.flv", "/home/u", "/v/a.flv"},
        {"a.flv", "/home/u", "/home/u/a.flv"},
        {"sub/a b.flv", "/home/u/", "/home/u/sub/a b.flv"},
        {"  http://h:8/x.flv \n", "/", "http://h:8/x.flv"},
        {"https://h/x.flv?t=1", "/", "https://h/x.flv?t=1"},
        {"file:///v/a%20b.flv", "/", "file:///v/a%20b.flv"},
        // A relative path needs a folder to be taken from.
        {"a.flv", "", std::nullopt},
        {"a.flv", "relative", std::nullopt},
        {"", "/", std::nullopt},
        {"   ", "/", std::nullopt},
        {"-x", "/", std::nullopt},
        {"ftp://h/x.flv", "/", std::nullopt},
        {"rtmp://h/live", "/", std::nullopt},
        {"http://", "/", std::nullopt},
        {"a\nb.flv", "/", std::nullopt},
        // A colon in a file's name is no scheme.
        {"dir/x://y.flv", "/v", "/v/dir/x://y.flv"},
        {"12:30.flv", "/v", "/v/12:30.flv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayableLocation(c.text, c.folder), c.expected) << c.text << " in " << c.folder;
    EXPECT_EQ(PlayableLocation(std::string(9000, 'a'), "/"), std::nullopt);
}

TEST(DirectLocation, TellsLocationsFromServiceLinks) {
    for (const char* location : {"/v/a.flv", "http://h/x.flv", "https://h/x.flv", "file:///a.flv"})
        EXPECT_TRUE(IsDirectLocation(location)) << location;
    for (const char* link : {"", "abc123", "v%2Fa", "http", "https://", "live", "ftp://h/x"})
        EXPECT_FALSE(IsDirectLocation(link)) << link;
}

TEST(DirectLocation, Titles) {
    struct Case {
        const char* location;
        const char* title;
    };
    const Case cases[] = {
        {"/v/clip.flv", "clip.flv"},
        {"/v/a%20b.flv", "a%20b.flv"},  // a path is the file's own name
        {"/v/what?.flv", "what?.flv"},
        {"file:///v/a%20b.flv", "a b.flv"},
        {"http://h:8/dir/x%C3%A9.flv?token=1#t", "x\xC3\xA9.flv"},
        {"https://h/dir/", "dir"},
        {"http://h", "http://h"},
        {"http://h/", "http://h/"},
        {"http://h/%zz", "%zz"},
        {"http://h/%4", "%4"},
    };
    for (const Case& c : cases) EXPECT_EQ(LocationTitle(c.location), c.title) << c.location;
}

TEST(DirectLocation, Drops) {
    struct Case {
        const char* dropped;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"file:///v/a.flv\r\n", "file:///v/a.flv"},
        {"# a comment\r\nfile:///v/a.flv\r\nfile:///v/b.flv\r\n", "file:///v/a.flv"},
        {"http://h/x.flv", "http://h/x.flv"},
        {"  /v/a.flv  ", "/v/a.flv"},
        // Plain text that names nothing playable, and relative names (no folder to take).
        {"hello world", std::nullopt},
        {"a.flv", std::nullopt},
        {"ftp://h/x.flv\r\nfile:///v/a.flv", "file:///v/a.flv"},
        {"", std::nullopt},
        {"\r\n\r\n#\r\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LocationFromDrop(c.dropped), c.expected) << c.dropped;
}

}  // namespace
