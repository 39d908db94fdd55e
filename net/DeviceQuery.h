// The device query strings that identify this installation to the service, and the URL encoding of
// their values. Text is UTF-8 in memory.
#pragma once

#include <cstdint>
#include <string>

enum class DeviceQueryVariant { Configuration, Home, VBox };

constexpr int DEVICE_QUERY_VERSION = 3;
constexpr uint32_t E_FAIL_CODE = 0x80004005u;

// Letters and digits are copied; blank, tab, vertical tab and form feed become '+'; every other
// character becomes "%XX". Characters above 255 are sent as their UTF-8 bytes, each
// percent-encoded.
std::string UrlEncode(const std::string& text);
// Form decoding: '+' is a blank, "%XX" a byte (fewer digits where the text ends or a non-hex
// character follows; a trailing '%' ends the text). A result that is not UTF-8 is read as Latin-1.
std::string UrlDecode(const std::string& text);

// The device's phone number; there is no telephony line on this platform: fails with E_FAIL_CODE
// and leaves `number` empty.
uint32_t GetPhoneNumber(std::string& number);
// Platform type and OEM information as the system reports them.
std::string PlatformTypeString();
std::string OemInfoString();

// "?platform=..&oeminfo=..&appregkey=..[&pnnumber=..|&phone=..]&version=3".
std::string BuildDeviceQuery(DeviceQueryVariant variant, const std::string& installationId);
