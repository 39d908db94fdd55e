// Direct locations: a video named by where it is (a path, or a file://, http:// or https://
// address) rather than by a service link. A direct location is the stream itself: it plays
// without asking the service for the stream's location. It reaches the player from the command
// line, the menu's Open Location dialog or a drop on the window, and (from the menu process) as
// the handed-over link, which tells it apart from a service link by its form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether `link` is a direct location: an absolute path or an address with one of the schemes
// above. Service links are plain identifiers and never take either form.
bool IsDirectLocation(std::string_view link);

// What a user typed or passed as a location, made playable: surrounding blanks go; a relative
// path is taken from `currentFolder`; a bare host address ("example.com/x.flv") is not guessed
// at. Nullopt for anything that does not name a playable location (an empty text, another scheme
// such as ftp://, an option-like word).
std::optional<std::string> PlayableLocation(std::string_view text, std::string_view currentFolder);

// The name shown for a direct location while it plays: its last path segment, percent-decoded,
// without a query; the whole location when it has none.
std::string LocationTitle(std::string_view location);

// The first location of a drop's text/uri-list (RFC 2483: one address a line, lines starting with
// '#' are comments, lines end in CR LF) or of plain dropped text; nullopt when none is playable.
std::optional<std::string> LocationFromDrop(std::string_view dropped);
