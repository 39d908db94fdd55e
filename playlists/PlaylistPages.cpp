#include "playlists/PlaylistPages.h"

#include <string>

#include "platform/HtmlView.h"

namespace {

void ShowNotice(HtmlView& view, const std::string& text) {
    view.Clear();
    view.AddText(
        "<html><head><title>myFavs:Back</title></head>"
        "<body style=\"background-color:#102030;color:#ffffff;font-family:sans-serif\"><p>");
    view.AddText(text);
    view.AddText("</p></body></html>");
    view.EndOfSource();
}

}  // namespace

void ShowPlaylists(HtmlView& view, int /*mode*/) { ShowNotice(view, "myFavs"); }

void OpenPlaylist(HtmlView& view, std::string_view /*name*/) { ShowNotice(view, "myFavs"); }
