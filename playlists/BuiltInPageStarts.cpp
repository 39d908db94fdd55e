/*
 * Hands out the built-in page openings as constants with static storage, so each returned view
 * stays valid for the whole run. Both openings share one style block, which the preprocessor
 * pastes in and which is undefined afterwards so the macro reaches no other code.
 */
#include "playlists/BuiltInPageStarts.h"

namespace {

// These class names must match the ones the row builders in PlaylistPages.cpp emit (hrefclass,
// rowclass, col1class to col4class, imgclass, verysmall); renaming one here leaves those rows
// unstyled.
#define ROW_STYLES                                                                        \
    "body{background-color:#102030;color:#ffffff;font-family:sans-serif;font-size:small;" \
    "margin:4px}"                                                                         \
    ".hrefclass{color:#ffcc33;text-decoration:none}"                                      \
    ".rowclass{background-color:#1c3048}"                                                 \
    ".col1class,.col2class{text-align:left;vertical-align:middle;padding:2px}"            \
    ".col3class{text-align:right;vertical-align:middle;padding:2px}"                      \
    ".col4class{text-align:right;vertical-align:middle;font-size:x-small;padding:2px}"    \
    ".imgclass{border:0;vertical-align:middle}"                                           \
    ".verysmall{font-size:x-small;color:#ffcc33}"                                         \
    ".createclass{margin:2px 0 6px 0}"

// Ends after the create form and the rename link, with no table: BuildPlaylistsPage adds the
// status line, the table and the footer. The form is sent as a GET to "favlistcreate" with a
// "newname" field.
constexpr std::string_view kPlaylistsStart =
    "<html><head><style type=\"text/css\">" ROW_STYLES
    "</style></head><form name=\"create\" action=\"favlistcreate\" method=\"GET\" "
    "class=\"createclass\">New playlist: <input type=\"text\" name=\"newname\" size=\"12\" "
    "aria-label=\"New playlist name\"> <input type=\"submit\" value=\"Create\"></form>"
    "<p class=\"verysmall\"><a href=\"favlistmodify\" class=\"hrefclass\">Rename or delete "
    "playlists</a></p>";

// Stops after the head; BuildPlaylistPage writes the table and the footer.
constexpr std::string_view kPlaylistStart = "<html><head><style type=\"text/css\">" ROW_STYLES
                                            "table{border-collapse:collapse}</style></head>";

#undef ROW_STYLES

}  // namespace

std::string_view BuiltInPlaylistsPageStart() { return kPlaylistsStart; }

std::string_view BuiltInPlaylistPageStart() { return kPlaylistStart; }
