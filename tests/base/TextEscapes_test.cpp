#include "base/TextEscapes.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextEscapesTest, PercentDecodeTurnsWholeEscapesIntoBytesAndLeavesTheRest) {
    struct Case {
        const char* text;
        std::string decoded;
    };
    const Case cases[] = {
        {"/home/a%20b/c.flv", "/home/a b/c.flv"},
        {"%C3%9Cn%c3%af", "\xC3\x9Cn\xC3\xAF"},  // either case of hex digit
        {"a+b", "a+b"},                          // '+' is no space outside form fields
        {"100%", "100%"},                        // cut short at the end
        {"%4", "%4"},
        {"%zz%41", "%zzA"},  // not hex: kept, and the next escape still decodes
        {"%%41", "%A"},
        {"%00x", std::string("\0x", 2)},  // a NUL byte is a byte like any other
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.text), c.decoded) << c.text;
}

TEST(TextEscapesTest, PercentEncodeAndDecodeRoundTripEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(PercentDecode(PercentEncode(all, false)), all);
    EXPECT_EQ(PercentDecode(PercentEncode(all, true)), all);
}

TEST(TextEscapesTest, HexDigitValueKnowsOnlyHexDigits) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    for (char c : std::string("gG/:@`\0 %", 9)) EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}
