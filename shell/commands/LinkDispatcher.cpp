#include "shell/commands/LinkDispatcher.h"

#include "net/DeviceQuery.h"
#include "shell/ShellIds.h"
#include "shell/Utf8Text.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWith(std::string_view text, std::string_view prefix, std::string* payload) {
    if (!text.starts_with(prefix)) return false;
    *payload = std::string(text.substr(prefix.size()));
    return true;
}

}  // namespace

std::string UnescapeHighBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 8 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

PlayPayload SplitPlayPayload(std::string_view payload) {
    PlayPayload result;
    const size_t bar = payload.find('|');
    if (bar == std::string_view::npos) {
        result.link = std::string(payload);
        result.title = kUntitledVideo;
    } else {
        result.link = std::string(payload.substr(0, bar));
        result.title = UrlDecode(std::string(payload.substr(bar + 1)));
    }
    return result;
}

bool IsWebAddress(std::string_view address) {
    std::string_view rest;
    if (address.starts_with("http://"))
        rest = address.substr(7);
    else if (address.starts_with("https://"))
        rest = address.substr(8);
    else
        return false;
    if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return false;
    for (char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

// The view lowercases a target's scheme, as URL parsing does, so the two command words with
// capitals before their colon are also taken in lower case.
bool OnLinkClicked(const std::string& target, LinkCommands& commands) {
    if (target.empty() || CharacterCount(target) >= kMaxTargetCharacters) return false;
    std::string payload;
    if (StartsWith(target, "qeloplay:", &payload)) {
        const PlayPayload play = SplitPlayPayload(UnescapeHighBytes(payload));
        commands.PlayVideo(play.title, play.link);
    } else if (StartsWith(target, "qelofav:", &payload)) {
        commands.KeepFavourite(UnescapeHighBytes(payload));
    } else if (StartsWith(target, "favlistmodify", &payload)) {
        commands.ShowPlaylists(2);
    } else if (StartsWith(target, "favlistadd:", &payload)) {
        commands.AddFavouriteTo(payload);
    } else if (StartsWith(target, "favlistRename", &payload)) {
        commands.RenamePlaylist(payload);
        commands.ShowPlaylists(1);
    } else if (StartsWith(target, "favlistDelete:", &payload) ||
               StartsWith(target, "favlistdelete:", &payload)) {
        commands.DeletePlaylist(payload);
        commands.ShowPlaylists(4);
    } else if (StartsWith(target, "favVideoDelete:", &payload) ||
               StartsWith(target, "favvideodelete:", &payload)) {
        commands.DeleteVideo(payload);
        commands.OpenPlaylist(commands.CurrentPlaylist());
    } else if (StartsWith(target, "favlistplay:", &payload)) {
        commands.PlayFromPlaylist(payload);
    } else if (StartsWith(target, "favlistopen:", &payload)) {
        commands.OpenPlaylist(payload);
    } else if (StartsWith(target, "qelokill:", &payload)) {
        commands.OpenInBrowserAndQuit(payload);
    } else if (StartsWith(target, "favlistcreate", &payload)) {
        if (payload.find("newname=") == std::string::npos) return false;
        commands.CreatePlaylist(payload);
    } else {
        return false;
    }
    return true;
}
