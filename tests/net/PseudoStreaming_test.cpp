// Pseudo-streaming answers: the query that asks for them, the fresh head they start with, and the
// answer heads that can carry a seek's bytes.
#include "net/PseudoStreaming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PseudoStreamingTest, TheQueryIsAddedAndTheRestOfTheAddressKept) {
    struct Case {
        const char* url;
        uint64_t start;
        const char* expected;
    } cases[] = {
        {"http://h:81/v/a.flv", 1234, "http://h:81/v/a.flv?start=1234"},
        {"http://h/a.flv?id=7&q=x%20y", 99, "http://h/a.flv?id=7&q=x%20y&start=99"},
        {"http://h/a.flv?", 5, "http://h/a.flv?start=5"},
        {"http://h/a.flv?id=7&", 5, "http://h/a.flv?id=7&start=5"},
        {"http://h/a.flv#t=3", 5, "http://h/a.flv?start=5#t=3"},
        {"http://h/a.flv?x=1#frag?y", 5, "http://h/a.flv?x=1&start=5#frag?y"},
        {"http://h/a.flv", 5000000000ull, "http://h/a.flv?start=5000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlWithStartQuery(c.url, c.start), c.expected) << c.url;
}

TEST(PseudoStreamingTest, OnlyAFreshFlvHeadIsTaken) {
    const std::vector<uint8_t> head = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    EXPECT_TRUE(IsFreshFlvHead(head.data(), head.size()));
    // Any flags: a server writes its own (video only, audio only, none).
    for (uint8_t flags : {0, 1, 4, 0xFF}) {
        std::vector<uint8_t> other = head;
        other[4] = flags;
        EXPECT_TRUE(IsFreshFlvHead(other.data(), other.size())) << int{flags};
    }
    EXPECT_FALSE(IsFreshFlvHead(head.data(), head.size() - 1));
    // Each byte that is not a flag matters: the signature, the version, the data offset, the
    // previous-tag size (a tag's bytes from the middle of a file would have some of them wrong).
    for (size_t i = 0; i < head.size(); ++i) {
        if (i == 4) continue;
        std::vector<uint8_t> broken = head;
        broken[i] ^= 0x10;
        EXPECT_FALSE(IsFreshFlvHead(broken.data(), broken.size())) << "byte " << i;
    }
}

TEST(PseudoStreamingTest, AnswersThatCarryTheStreamFromTheStart) {
    constexpr uint64_t kTotal = 1000000;
    struct Case {
        const char* name;
        int status;
        bool hasLength;
        uint64_t length;
        uint64_t start;
        bool expected;
    } cases[] = {
        {"head and the rest", 200, true, 13 + kTotal - 400000, 400000, true},
        {"head and the last byte", 200, true, 14, kTotal - 1, true},
        {"the whole file again (query ignored)", 200, true, kTotal, 400000, false},
        {"no length", 200, false, 0, 400000, false},
        {"the rest without a head", 200, true, kTotal - 400000, 400000, false},
        {"a partial answer", 206, true, 13 + kTotal - 400000, 400000, false},
        {"an error page", 404, true, 13 + kTotal - 400000, 400000, false},
        {"start 0 (nothing to ask for)", 200, true, 13 + kTotal, 0, false},
        {"start at the end", 200, true, 13, kTotal, false},
        // From byte 13 the whole file and a pseudo-streaming answer look the same.
        {"start 13", 200, true, kTotal, 13, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswersFromStart(c.status, c.hasLength, c.length, c.start, kTotal), c.expected)
            << c.name;
}

}  // namespace
