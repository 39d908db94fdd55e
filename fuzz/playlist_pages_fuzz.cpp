// The playlist pages over arbitrary index and playlist files, names and images folders: every row
// stays within its limit and no value reaches the page as markup.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "playlists/PlaylistPages.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every row of a built page (from one "<tr" to the next) keeps within the row limit.
void CheckRows(const std::string& page, std::size_t from) {
    std::size_t at = page.find("<tr", from);
    while (at != std::string::npos) {
        const std::size_t next = page.find("<tr", at + 3);
        const std::size_t end = next == std::string::npos ? page.size() : next;
        Check(end - at <= kPageRowLimit + kPageFooter.size());
        at = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(600);
    const std::string images = input.ConsumeRandomLengthString(300);
    const std::string index = input.ConsumeRandomLengthString(4096);
    const std::string content = input.ConsumeRemainingBytesAsString();

    const std::string escaped = HtmlEscape(content);
    Check(escaped.find_first_of("<>\"'") == std::string::npos);
    for (std::size_t limit : {std::size_t{0}, std::size_t{3}, kPageNameLimit}) {
        const std::string_view cut = CutEncoded(name, limit);
        Check(cut.size() <= limit || cut.size() == name.size());
        Check(std::string_view(name).substr(0, cut.size()) == cut);
    }

    const std::string start = "<html>";
    for (int mode = PLAYLISTS_VIEW; mode <= PLAYLISTS_AFTER_DELETE; ++mode) {
        const std::string page = BuildPlaylistsPage(
            start, index, static_cast<PlaylistsMode>(mode), images,
            [](std::string_view entry) { return static_cast<int>(entry.size()); });
        Check(page.compare(0, start.size(), start) == 0);
        CheckRows(page, start.size());
    }
    const std::string page = BuildPlaylistPage(start, name, content, images);
    CheckRows(page, start.size());
    // The header's name is escaped like every other value.
    const std::size_t header = page.find("<b>");
    Check(header != std::string::npos &&
          page.find_first_of("<>\"'", header + 3) == page.find("</b>", header));
    return 0;
}
