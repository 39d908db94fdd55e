// The starts of the playlist pages the program has of its own, for when the service's cannot be
// fetched: the playlists are local, so myFavs stays usable without the service. They bring the
// row styles the pages use and, for the playlists page, the create form and the rename link.
#pragma once

#include <string_view>

// In place of the service's playlists page text.
std::string_view BuiltInPlaylistsPageStart();
// In place of the service's playlist page styles.
std::string_view BuiltInPlaylistPageStart();
