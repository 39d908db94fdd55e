/*
 * Builds the HTML of the playlists page (view, add and modify forms) and of one playlist's page.
 * The input is stored text: an index of names, or a list file of video records, with each entry
 * ended by kRecordSeparator. Every row goes through FitRow, which escapes the shown name and
 * shortens it at UTF-8 character boundaries until the row fits kPageRowLimit; a row that still
 * does not fit is left out. Names come form-encoded: links carry them as stored (HTML-escaped),
 * and only the visible text is decoded. CutEncoded and WithValidUtf8 are also used elsewhere, to
 * keep encoded names within a limit and decoded ones valid UTF-8.
 */
#include "playlists/PlaylistPages.h"

#include <algorithm>

#include "net/DeviceQuery.h"
#include "playlists/PlaylistStore.h"
#include "playlists/ResumePoint.h"
#include "playlists/VideoRecord.h"

namespace {

constexpr std::string_view kLinkStyle = "style=\"text-decoration:none;text-underline:none;\"";

// Fixed column widths and names that wrap anywhere: no name, however long and unbroken, pushes a
// control out of a narrow window. The name column takes what the fixed ones leave.
#define FAVS_TABLE_STYLE                                                             \
    "<style>table.favs{table-layout:fixed;width:100%}"                               \
    "table.favs td{overflow-wrap:anywhere;word-break:break-word;white-space:normal}" \
    "table.favs input[type=text]{width:5em;max-width:45%}</style>"

// Each header's colgroup must match its rows: three cells for view and add rows, four for rename
// rows. Changing a row's cells means changing its header too.
constexpr std::string_view kViewHeader =
    "<html><body>" FAVS_TABLE_STYLE
    "<table width=\"100%\" class=\"favs\" aria-label=\"Playlists\"><colgroup><col>"
    "<col style=\"width:6em\"><col style=\"width:28px\"></colgroup><tr><td width=\"70%\">"
    "<b>View Playlists:</b></td><td width=\"25%\">&nbsp;</td><td width=\"5%\">&nbsp;</td></tr>";
constexpr std::string_view kModifyHeader =
    "<html><body>" FAVS_TABLE_STYLE
    "<table width=\"100%\" class=\"favs\" aria-label=\"Rename or delete playlists\"><colgroup>"
    "<col style=\"width:32%\"><col style=\"width:40%\"><col style=\"width:13%\">"
    "<col style=\"width:15%\"></colgroup><tr><td colspan=\"4\"><b>View Playlists:</b></td></tr>";
constexpr std::string_view kAddHeader =
    "<html><body>" FAVS_TABLE_STYLE
    "<table width=\"100%\" class=\"favs\" aria-label=\"Add to existing playlists\"><colgroup>"
    "<col><col style=\"width:6em\"><col style=\"width:28px\"></colgroup><tr><td width=\"70%\">"
    "<font size=\"1\"><b>Add to existing playlists:</b></font></td><td width=\"25%\">&nbsp;</td>"
    "<td width=\"5%\">&nbsp;</td></tr>";
// Left open inside the aria-label value: BuildPlaylistPage appends the escaped name and then
// closes the quote and the tag.
constexpr std::string_view kPlaylistHeaderStart =
    "<html><body>" FAVS_TABLE_STYLE "<table width=\"100%\" class=\"favs\" aria-label=\"Playlist ";
constexpr std::string_view kPlaylistColumns =
    "<colgroup><col style=\"width:84px\"><col><col style=\"width:28px\"></colgroup>";

#undef FAVS_TABLE_STYLE

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 character at `at` (1 for a byte that starts none).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Lead bytes below 0xC0 (ASCII or a stray continuation byte) count 1, 0xC0 to 0xDF count 2,
    // 0xE0 to 0xEF count 3, 0xF0 to 0xF7 count 4, and anything higher counts 1. Example: C3 A9
    // gives 2, but C3 followed by 'a' fails the continuation check below and gives 1.
    std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    // A sequence cut short by the end of the text counts as a single byte.
    if (at + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k)
        if (!IsContinuation(static_cast<unsigned char>(text[at + k]))) return 1;
    return length;
}

// The escaped form of `text`, cut to at most `budget` bytes at a character boundary.
std::string EscapeWithin(std::string_view text, std::size_t budget) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        // Escaping one character at a time means an entity such as "&amp;" is never split.
        const std::string piece = HtmlEscape(text.substr(at, length));
        // Stops at the first piece that does not fit. Example: with a budget of 5 and "a&b", "a"
        // uses 1 byte and "&amp;" would bring it to 6, so the result is "a".
        if (out.size() + piece.size() > budget) break;
        out += piece;
        at += length;
    }
    return out;
}

// A row made by `build` around the escaped `shown` text (which it may hold more than once: as text
// and in a label), within kPageRowLimit: the shown text is cut when the row is too long; empty
// when even that does not make it fit.
template <typename Build>
std::string FitRow(std::string_view shown, Build build) {
    const std::string whole = HtmlEscape(shown);
    std::string row = build(whole);
    if (row.size() <= kPageRowLimit) return row;
    // `bare` is the row's length with an empty name. The difference divided by the escaped name's
    // length gives how many copies of the name the row holds. Example: a row of 1100 bytes, bare
    // 900 and a 100-byte name gives 2 copies; with a limit of 1000, over is 100 and each copy must
    // lose ceil(100/2) = 50 bytes.
    const std::size_t bare = build(std::string()).size();
    // An empty name would make the division zero, and a row that is too long even without its name
    // cannot be saved.
    if (whole.empty() || bare > kPageRowLimit) return {};
    const std::size_t copies = (row.size() - bare) / whole.size();
    const std::size_t over = row.size() - kPageRowLimit;
    const std::size_t cut = (over + copies - 1) / copies;
    if (cut > whole.size()) return {};
    // Cutting at a character boundary can keep fewer bytes than the budget allows, and the rest of
    // the row may not scale exactly, so the rebuilt row is measured once more.
    row = build(EscapeWithin(shown, whole.size() - cut));
    return row.size() <= kPageRowLimit ? row : std::string();
}

// A file name as one segment of a file:// address.
std::string PathSegment(std::string_view name) { return PercentEncode(name, false); }

// `images` must already be HTML-escaped; every caller passes the escaped address.
std::string DeleteIcon(const std::string& images) {
    return "<img src=\"" + images + std::string(kDeleteImageName) +
           "\" alt=\"Delete\" height=\"16\" width=\"16\" border=\"0\" "
           "style=\"vertical-align:center\">";
}

// Open and add rows: the decoded name links to `command` + name.
std::string ListRow(std::string_view command, std::string_view name, int count,
                    const std::string& images) {
    // The href carries the stored, still form-encoded name that the command expects; only the
    // visible text is decoded and may be cut.
    const std::string stored = HtmlEscape(name);
    const std::string counted = std::to_string(count);
    return FitRow(UrlDecode(std::string(name)), [&](const std::string& shown) {
        std::string row = "<tr><td width=\"70%\"><a href=\"";
        row.append(command).append(stored).append("\" class=\"hrefclass\" ").append(kLinkStyle);
        row.append(">").append(shown).append("</a></td><td width=\"25%\">").append(counted);
        row.append(" Videos</td><td width=\"5%\"><a href=\"favlistDelete:").append(stored);
        row.append("\" class=\"hrefclass\" ").append(kLinkStyle).append(">");
        row.append(DeleteIcon(images)).append("</a></td></tr>");
        return row;
    });
}

// The rename row shows the decoded name; its field carries the stored one.
std::string RenameRow(std::string_view name, int count) {
    // The shown name appears twice, in the cell and in the field's label, so FitRow finds 2 copies
    // and shortens each one.
    const std::string stored = HtmlEscape(name);
    const std::string decoded = UrlDecode(std::string(name));
    const std::string counted = std::to_string(count);
    return FitRow(decoded, [&](const std::string& shown) {
        std::string row = "<tr class=\"rowclass\"><td class=\"col1class\">";
        row.append(shown).append(
            "</td><td class=\"col2class\"><form name=\"input\" action=\"favlistRename\" "
            "method=\"GET\"><input type=\"hidden\" name=\"oldurl\" value=\"");
        row.append(stored).append(
            "\"><input type=\"text\" name=\"newname\" size=\"5\" aria-label=\"New name for ");
        row.append(shown).append(
            "\"><input type=\"submit\" value=\"Rename\"></form></td><td class=\"col3class\">"
            "<a href=\"favlistDelete:");
        row.append(stored).append("\" class=\"verysmall\" ").append(kLinkStyle);
        row.append(">Delete</a></td><td class=\"col4class\">").append(counted);
        row.append(" Videos</td></tr>");
        return row;
    });
}

std::string VideoRow(std::string_view record, const std::string& images) {
    const std::string id = GetLinkField(record, "videoid=");
    const std::string name = GetLinkField(record, "videoname=");
    // "##@@" marks where the thumbnail's file name starts, and it runs to the end of the record. A
    // record that lacks the id, the name, the mark or any text after the mark gives no row.
    const std::size_t mark = record.find("##@@");
    if (id.empty() || name.empty() || mark == std::string_view::npos || mark + 4 == record.size())
        return {};
    // The thumbnail is the file name plus ".jpg", percent-encoded as one address segment,
    // HTML-escaped, and appended to the images folder address.
    const std::string thumbnail =
        HtmlEscape(PathSegment(std::string(record.substr(mark + 4)) + ".jpg"));
    // The encoded name is cut to kPageNameLimit at a character boundary, so the link stays bounded
    // however long the name. Example: id "abc" and name "Cats" give "favlistplay:abc|Cats".
    const std::string play = "favlistplay:" + HtmlEscape(id) + "|" +
                             HtmlEscape(CutEncoded(UrlEncode(name), kPageNameLimit));
    const std::string key = HtmlEscape(id);
    // A video stopped part way offers to go on from there, under its name.
    std::string resume;
    // The fields are id, seconds and name: for 90 seconds the link is "favlistresume:abc|90|Cats".
    if (const std::optional<uint32_t> seconds = RecordResumeSeconds(record)) {
        resume = "<br><a href=\"favlistresume:" + HtmlEscape(id) + "|" + std::to_string(*seconds) +
                 "|" + HtmlEscape(CutEncoded(UrlEncode(name), kPageNameLimit)) +
                 "\" class=\"hrefclass verysmall\" " + std::string(kLinkStyle) + ">" +
                 ResumeOfferText(*seconds) + "</a>";
    }
    // FitRow shortens only the two copies of the shown name (aria-label and link text); the play
    // and resume links stay as built above.
    return FitRow(name, [&](const std::string& shown) {
        std::string row = "<tr width=\"100%\" class=\"rowclass\"><td class=\"col1class\" ";
        row.append("width=\"80\"><a href=\"").append(play).append("\" class=\"hrefclass\" ");
        row.append(kLinkStyle).append(" aria-label=\"Play ").append(shown);
        row.append("\"><img height=\"50\" width=\"80\" border=\"0\" src=\"");
        row.append(images).append(thumbnail).append("\" alt=\"\" class=\"imgclass\"/></a></td>");
        row.append("<td class=\"col2class\" align=\"left\"><a href=\"").append(play);
        row.append("\" class=\"hrefclass\" ").append(kLinkStyle).append(">").append(shown);
        row.append("</a>").append(resume);
        row.append("</td><td class=\"col3class\" width=\"5%\"><a href=\"favVideoDelete:");
        row.append(key).append("\" class=\"hrefclass\" ").append(kLinkStyle).append(">");
        row.append(DeleteIcon(images)).append("</a></td></tr>");
        return row;
    });
}

// The line that tells what just happened or what is going on, spoken when it appears.
std::string StatusLine(std::string_view text) {
    // With no text there is no paragraph at all, so a page without news has no empty status
    // region.
    if (text.empty()) return {};
    return "<p role=\"status\" class=\"favstatus\" style=\"overflow-wrap:anywhere;"
           "word-break:break-word\">" +
           HtmlEscape(text) + "</p>";
}

// Calls `each` with the text before every separator of `text`.
template <typename Each>
void ForEachEntry(std::string_view text, Each each) {
    // Text after the last separator is never passed, so every entry, including the last, must end
    // with the separator. Example: with separator S, "aSbSc" calls `each` with "a" and "b" only.
    std::size_t start = 0;
    for (std::size_t end = text.find(kRecordSeparator); end != std::string_view::npos;
         end = text.find(kRecordSeparator, start)) {
        each(text.substr(start, end - start));
        start = end + kRecordSeparator.size();
    }
}

}  // namespace

std::string WithValidUtf8(std::string_view text) {
    std::string valid;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        // A lone byte of 0x80 or above (a stray continuation byte, a bad lead or a sequence cut
        // short) becomes the Unicode replacement character; ASCII and whole sequences are copied
        // as they are.
        if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
            valid += "\xEF\xBF\xBD";
        else
            valid.append(text.substr(at, length));
        at += length;
    }
    return valid;
}

std::string ShownPlaylistName(std::string_view stored) {
    return WithValidUtf8(UrlDecode(std::string(stored)));  // UrlDecode reads other bytes as Latin-1
}

// Returns the longest prefix of at most `limit` bytes that ends at a character boundary, judging
// characters by the decoded bytes. Example: "%C3%A9x" with limit 4 gives "", because %C3 and its
// continuation %A9 end at 6; with limit 6 it gives "%C3%A9".
std::string_view CutEncoded(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Walk byte units (a raw byte or a %-escape); a character ends before the next unit that is
    // not a UTF-8 continuation byte.
    auto unitAt = [&](std::size_t at, unsigned char* byte) -> std::size_t {
        if (text[at] == '%' && at + 2 < text.size()) {
            const int high = HexDigitValue(text[at + 1]);
            const int low = HexDigitValue(text[at + 2]);
            if (high >= 0 && low >= 0) {
                *byte = static_cast<unsigned char>(high * 16 + low);
                return 3;
            }
        }
        *byte = static_cast<unsigned char>(text[at]);
        // A '%' without its two digits is taken whole with what follows it, so that no cut falls
        // between them.
        return text[at] == '%' ? std::min<std::size_t>(3, text.size() - at) : 1;
    };
    std::size_t kept = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        unsigned char byte = 0;
        std::size_t end = at + unitAt(at, &byte);
        while (end < text.size()) {
            unsigned char next = 0;
            const std::size_t length = unitAt(end, &next);
            if (!IsContinuation(next)) break;
            end += length;
        }
        // A character that would go past the limit ends the walk, so a character is never kept in
        // part.
        if (end > limit) break;
        kept = at = end;
    }
    return text.substr(0, kept);
}

std::string BuildPlaylistsPage(std::string_view pageStart, std::string_view index,
                               PlaylistsMode mode, std::string_view imagesAddress,
                               const std::function<int(std::string_view name)>& videoCount,
                               std::string_view statusLine) {
    std::string page(pageStart);
    page += StatusLine(statusLine);
    // An empty index gives the opening, the status and the footer, with no table header.
    if (index.empty()) return page.append(kPageFooter);
    // Every mode other than add and modify, PLAYLISTS_AFTER_DELETE included, gets the view header
    // and open rows.
    page.append(mode == PLAYLISTS_ADD      ? kAddHeader
                : mode == PLAYLISTS_MODIFY ? kModifyHeader
                                           : kViewHeader);
    // The address is escaped once and then shared by every row.
    const std::string images = HtmlEscape(imagesAddress);
    ForEachEntry(index, [&](std::string_view name) {
        const int count = videoCount(name);
        switch (mode) {
            case PLAYLISTS_MODIFY:
                page += RenameRow(name, count);
                break;
            case PLAYLISTS_ADD:
                page += ListRow("favlistadd:", name, count, images);
                break;
            default:
                page += ListRow("favlistopen:", name, count, images);
                break;
        }
    });
    return page.append(kPageFooter);
}

std::string BuildPlaylistPage(std::string_view pageStart, std::string_view name,
                              std::string_view content, std::string_view imagesAddress,
                              std::string_view statusLine) {
    std::string page(pageStart);
    page += StatusLine(statusLine);
    // The name is cut while still encoded, then decoded and escaped, so it stays bounded in both
    // the label and the cell.
    const std::string shownName =
        HtmlEscape(UrlDecode(std::string(CutEncoded(name, kPageNameLimit))));
    page.append(kPlaylistHeaderStart).append(shownName).append("\">").append(kPlaylistColumns);
    page += "<tr width=\"100%\"><td>Playlist:</td><td><b>";
    page += shownName;
    page += "</b></td><td></td></tr><tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>";
    // With no images address no video rows are written, only the header and the playlist name.
    if (!imagesAddress.empty()) {
        const std::string images = HtmlEscape(imagesAddress);
        ForEachEntry(content, [&](std::string_view record) { page += VideoRow(record, images); });
    }
    return page.append(kPageFooter);
}
