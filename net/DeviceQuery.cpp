/*
 * UrlEncode and UrlDecode work on characters read with DecodeUtf8, so that both UTF-8 text and
 * stray Latin-1 bytes pass. Decoding yields bytes and reads them as Latin-1 when they are not
 * valid UTF-8. BuildDeviceQuery joins the encoded platform name, the OEM string read from DMI or
 * device-tree files, and the installation id. It adds a phone parameter for every variant but
 * Configuration and ends with the query version.
 */
#include "net/DeviceQuery.h"

#include <algorithm>
#include <fstream>

#include "base/TextEscapes.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendPercent(std::string& out, unsigned byte) {
    out += '%';
    // e.g. byte 0xE9 gives "%E9"; kHex is upper-case.
    out += kHex[(byte >> 4) & 0xF];
    out += kHex[byte & 0xF];
}

// Length of the UTF-8 sequence starting at `i` and its code point; invalid bytes count as one
// Latin-1 character.
size_t DecodeUtf8(const std::string& s, size_t i, uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three,
    // 11110xxx four; a continuation or other byte gets 0 and is read as one Latin-1 character.
    size_t len = b0 < 0x80           ? 1
                 : (b0 >> 5) == 0x6  ? 2
                 : (b0 >> 4) == 0xE  ? 3
                 : (b0 >> 3) == 0x1E ? 4
                                     : 0;
    if (len == 0 || i + len > s.size()) {
        cp = b0;
        return 1;
    }
    // 0x7F >> len keeps the lead byte's payload bits (0x1F, 0x0F, 0x07); e.g. C3 A9 gives (0x03 <<
    // 6) | 0x29 = 0xE9.
    cp = len == 1 ? b0 : b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = b0;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

bool IsValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        size_t len = DecodeUtf8(s, i, cp);
        // Only a byte at or above 0x80 that decoded alone marks the text as not UTF-8.
        if (len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
        i += len;
    }
    return true;
}

std::string Latin1ToUtf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Each byte of 0x80 or more becomes two, e.g. 0xE9 gives C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ReadTrimmedFirstLine(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Device-tree strings end in NUL; DMI strings in a line break.
    const size_t end = text.find_first_of(std::string("\n\0", 2));
    if (end != std::string::npos) text.resize(end);
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    // Keeps at most 127 bytes of the trimmed line; a missing file or a blank line gives empty
    // text, which makes OemInfoString try its next source.
    return text.substr(first, last - first + 1).substr(0, 127);
}

}  // namespace

std::string UrlEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        const size_t len = DecodeUtf8(text, i, cp);
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
            out += static_cast<char>(cp);
        } else if (cp == ' ' || cp == '\t' || cp == '\v' || cp == '\f') {
            out += '+';
        } else if (cp < 256) {
            AppendPercent(out, cp);
        } else {
            // Higher characters keep their UTF-8 bytes, e.g. E2 82 AC gives "%E2%82%AC".
            for (size_t k = 0; k < len; ++k)
                AppendPercent(out, static_cast<unsigned char>(text[i + k]));
        }
        i += len;
    }
    return out;
}

std::string UrlDecode(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // The two characters after '%' are taken whatever they are; the number ends at the
            // first one that is not a hexadecimal digit.
            const size_t taken = std::min<size_t>(2, text.size() - i - 1);
            int value = 0;
            for (size_t k = 1; k <= taken && HexDigitValue(text[i + k]) >= 0; ++k)
                value = value * 16 + HexDigitValue(text[i + k]);
            i += taken;
            // A NUL byte ends the text, as it ends a C string.
            if (value == 0) break;
            bytes += static_cast<char>(value);
        } else {
            bytes += c;
        }
    }
    return IsValidUtf8(bytes) ? bytes : Latin1ToUtf8(bytes);
}

uint32_t GetPhoneNumber(std::string& number) {
    number.clear();
    return E_FAIL_CODE;
}

std::string PlatformTypeString() { return "Linux"; }

std::string OemInfoString() {
    std::string info = ReadTrimmedFirstLine("/sys/class/dmi/id/product_name");
    if (info.empty()) info = ReadTrimmedFirstLine("/proc/device-tree/model");
    return info;
}

std::string BuildDeviceQuery(DeviceQueryVariant variant, const std::string& installationId) {
    std::string query = "?platform=" + UrlEncode(PlatformTypeString()) +
                        "&oeminfo=" + UrlEncode(OemInfoString()) +
                        "&appregkey=" + UrlEncode(installationId);
    if (variant != DeviceQueryVariant::Configuration) {
        std::string phone;
        (void)GetPhoneNumber(phone);
        // Home names the parameter pnnumber and VBox names it phone; the number is appended
        // without encoding.
        query += (variant == DeviceQueryVariant::Home ? "&pnnumber=" : "&phone=") + phone;
    }
    return query + "&version=" + std::to_string(DEVICE_QUERY_VERSION);
}
