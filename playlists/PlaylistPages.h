// The playlist pages the program writes into the page view (myFavs). For now each shows a short
// page that says where the user is; the full pages and their commands come with the playlists'
// own work.
//
// Threads: menu process, UI thread.
#pragma once

#include <string_view>

class HtmlView;

// Modes of the playlists page: 1 list, 2 rename view, 3 pick a playlist for a video, 4 after a
// deletion.
void ShowPlaylists(HtmlView& view, int mode);
void OpenPlaylist(HtmlView& view, std::string_view name);
