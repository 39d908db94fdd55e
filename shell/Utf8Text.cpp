#include "shell/Utf8Text.h"

namespace {

// Bytes a character may span.
constexpr int kMaxSequence = 4;

// Calls `onStart(i)` at the first byte of every character.
template <typename OnStart>
void ForEachCharacterStart(std::string_view text, OnStart onStart) {
    int run = kMaxSequence;  // bytes of the current character so far
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (continuation && run < kMaxSequence) {
            ++run;
            continue;
        }
        run = 1;
        if (!onStart(i)) return;
    }
}

}  // namespace

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    ForEachCharacterStart(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string FirstCharacters(std::string_view text, std::size_t characters) {
    std::size_t count = 0;
    std::size_t end = text.size();
    ForEachCharacterStart(text, [&](std::size_t i) {
        if (count == characters) {
            end = i;
            return false;
        }
        ++count;
        return true;
    });
    return std::string(text.substr(0, end));
}
