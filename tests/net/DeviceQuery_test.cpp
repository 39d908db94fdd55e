#include "net/DeviceQuery.h"

#include <gtest/gtest.h>

TEST(UrlEncode, FollowsTheFormRules) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Windows CE", "Windows+CE"},
        {"12_34_56_78", "12%5F34%5F56%5F78"},
        {"a-b.c_d~e", "a%2Db%2Ec%5Fd%7Ee"},
        {"tab\tvt\vff\f", "tab+vt+ff+"},
        {"line\nret\r", "line%0Aret%0D"},
        {"", ""},
        {"\xC3\xA9", "%E9"},            // U+00E9 encodes as its own value, as below 256
        {"\xE2\x82\xAC", "%E2%82%AC"},  // U+20AC: its UTF-8 bytes
        {"\xFF", "%FF"},                // a stray byte counts as one character
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(UrlDecode, DecodesFormTextWithItsQuirks) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"My+Playlist", "My Playlist"},
        {"a%2Fb%5f", "a/b_"},
        {"end%", "end"},                // a trailing '%' writes a NUL, which ends the text
        {"x%4", std::string("x\x04")},  // one digit where only one follows
        {"x%4Gy", "x\x04y"},            // the number ends at 'G'; both characters are taken
        {"x%G1y", "x"},                 // no digits: a NUL byte ends the text
        {"caf%E9", "caf\xC3\xA9"},      // not UTF-8 on its own: read as Latin-1
        {"caf%C3%A9", "caf\xC3\xA9"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(UrlDecode, InvertsUrlEncode) {
    const std::string samples[] = {"Top 10: cats & dogs!", "x_y-z.w~", "100% \xE2\x82\xAC"};
    for (const auto& s : samples) EXPECT_EQ(UrlDecode(UrlEncode(s)), s);
}

TEST(DeviceQuery, VariantsCarryTheirFieldsInOrder) {
    const std::string platform = UrlEncode(PlatformTypeString());
    const std::string oem = UrlEncode(OemInfoString());
    EXPECT_EQ(BuildDeviceQuery(DeviceQueryVariant::Configuration, "1_2_3_4"),
              "?platform=" + platform + "&oeminfo=" + oem + "&appregkey=1%5F2%5F3%5F4&version=3");
    // No telephony line here: the phone value is empty and the next field follows directly.
    EXPECT_EQ(BuildDeviceQuery(DeviceQueryVariant::Home, "7"),
              "?platform=" + platform + "&oeminfo=" + oem + "&appregkey=7&pnnumber=&version=3");
    EXPECT_EQ(BuildDeviceQuery(DeviceQueryVariant::VBox, "7"),
              "?platform=" + platform + "&oeminfo=" + oem + "&appregkey=7&phone=&version=3");
}

TEST(DeviceQuery, PhoneNumberFailsWithoutALine) {
    std::string number = "left over";
    EXPECT_EQ(GetPhoneNumber(number), E_FAIL_CODE);
    EXPECT_TRUE(number.empty());
    EXPECT_EQ(PlatformTypeString(), "Linux");
    EXPECT_LT(OemInfoString().size(), 128u);
}
