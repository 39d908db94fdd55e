/*
 * Byte-by-byte escaping for HTML text and percent-encoded addresses, plus the matching percent
 * decoder; each function builds a new string and leaves its input as it was.
 */
#include "base/TextEscapes.h"

std::string HtmlEscape(std::string_view text) {
    std::string out;
    // The input length is only a lower bound: each escaped character grows the output, e.g. '&'
    // adds four bytes.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text, bool keepSlash) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Compared as unsigned so bytes 0x80-0xFF index the hex table by their own value: a space
        // (0x20) becomes "%20", byte 0xE9 becomes "%E9".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '_' || u == '.' || u == '~' || (keepSlash && u == '/')) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text, DecodedBytes which) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it, so one in the last two positions is copied as
        // written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigitValue(text[i + 1]);
            const int low = HexDigitValue(text[i + 2]);
            // HighOnly demands a first digit of 8 or more: "%C3" becomes one byte, "%2F" stays
            // three characters.
            const int lowestHigh = which == DecodedBytes::HighOnly ? 8 : 0;
            if (high >= lowestHigh && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
