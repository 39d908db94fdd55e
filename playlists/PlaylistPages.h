// The playlist pages the program writes into the page view (myFavs): the playlists page in its
// modes and the page of one playlist. Their tables keep every control within a narrow window
// (names wrap anywhere) and name themselves and their controls for screen readers. Each is the text
// of a small service page (it brings the styles the rows use) followed by a table built from the
// playlist files.
//
// These are local pages that may load local files, so nothing from a file or a link reaches them
// unescaped: every value is HTML-escaped inside a quoted attribute or as text. Command payloads
// (playlist names, video ids, encoded video names) keep their form encoding inside the quotes, so
// a target arrives exactly as stored.
//
// Rows are kept within kPageRowLimit bytes. Only shown text is cut to make a row fit (never inside
// a UTF-8 character or an entity); a value that a command carries is never cut, since a cut one
// would name another playlist or video: a row that still does not fit is left out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/TextEscapes.h"

enum PlaylistsMode : int {
    PLAYLISTS_VIEW = 1,          // open or delete a playlist
    PLAYLISTS_MODIFY = 2,        // rename or delete a playlist
    PLAYLISTS_ADD = 3,           // choose the playlist for the video waiting to be added
    PLAYLISTS_AFTER_DELETE = 4,  // as VIEW; with no playlist left the home page is shown instead
};

inline constexpr std::size_t kPageRowLimit = 4096;
// Names shown in a playlist page's header and encoded video names in play links, as stored bytes.
inline constexpr std::size_t kPageNameLimit = 255;

inline constexpr std::string_view kPageFooter = "</table></body></html>";
inline constexpr std::string_view kDeleteImageName = "Delete.gif";

// The playlists page: `pageStart` (the service's text), the header of the mode and one row per
// index entry (text after the last separator is no entry). An empty index gives the start and the
// footer only. `imagesAddress` is the images folder as a file:// address ending in '/';
// `videoCount` gives a playlist's number of videos. A `statusLine` (plain text) comes right after
// the start as a status line, also on an empty index. The rename rows show the decoded name, as
// the other rows do.
std::string BuildPlaylistsPage(std::string_view pageStart, std::string_view index,
                               PlaylistsMode mode, std::string_view imagesAddress,
                               const std::function<int(std::string_view name)>& videoCount,
                               std::string_view statusLine = {});

// The page of the playlist stored as `name`: its decoded name in the header and one row per video
// record of `content`. A record without video id, video name or thumbnail number gives no row, and
// so does every record when `imagesAddress` is empty. `statusLine` as on the playlists page.
std::string BuildPlaylistPage(std::string_view pageStart, std::string_view name,
                              std::string_view content, std::string_view imagesAddress,
                              std::string_view statusLine = {});

// A stored (form-encoded) playlist name as the user typed it, for titles, questions and messages:
// decoded as on the pages (bytes that are no UTF-8 text read as Latin-1), always UTF-8.
std::string ShownPlaylistName(std::string_view stored);
// `text` with each byte that starts no whole UTF-8 character replaced by U+FFFD.
std::string WithValidUtf8(std::string_view text);

// `text` (form-encoded) cut to at most `limit` bytes without splitting a %-escape or the escapes
// of one UTF-8 character.
std::string_view CutEncoded(std::string_view text, std::size_t limit);
