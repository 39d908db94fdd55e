// Escapes for text that goes into the pages the program and the demo service write.
#pragma once

#include <string>
#include <string_view>

// `text` as HTML text or a quoted attribute value: & < > " ' become entities.
std::string HtmlEscape(std::string_view text);
// `text` with every byte but the unreserved ones (letters, digits, - _ . ~) and, when `keepSlash`,
// '/' written as %XX: a file name or path as one piece of an address.
std::string PercentEncode(std::string_view text, bool keepSlash);
