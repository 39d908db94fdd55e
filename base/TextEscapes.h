// Escapes for text that goes into the pages the program and the demo service write.
#pragma once

#include <string>
#include <string_view>

// `text` as HTML text or a quoted attribute value: & < > " ' become entities.
std::string HtmlEscape(std::string_view text);
// `text` with every byte but the unreserved ones (letters, digits, - _ . ~) and, when `keepSlash`,
// '/' written as %XX: a file name or path as one piece of an address.
std::string PercentEncode(std::string_view text, bool keepSlash);
// The value of a hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);
// `text` with every %XX escape (two hexadecimal digits) turned into its byte; a '%' without two
// digits after it and '+' stay as written. For paths and addresses, not for form fields.
// With HighOnly only escapes of bytes 0x80-0xFF are turned: the rest stays escaped for a later
// reader that splits on the plain characters.
enum class DecodedBytes { All, HighOnly };
std::string PercentDecode(std::string_view text, DecodedBytes which = DecodedBytes::All);
