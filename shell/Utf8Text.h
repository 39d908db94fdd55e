// Counting and cutting UTF-8 text by characters, for the limits on targets, titles and captions.
// Malformed text counts safely: a continuation byte that follows no lead byte (or one more than a
// sequence can hold) is a character of its own, so a limit in characters also bounds the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::size_t CharacterCount(std::string_view text);
// The first `characters` characters of `text`, never cut inside one.
std::string FirstCharacters(std::string_view text, std::size_t characters);
