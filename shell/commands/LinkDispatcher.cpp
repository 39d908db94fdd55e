#include "shell/commands/LinkDispatcher.h"

#include <optional>

#include "platform/MessageBox.h"
#include "shell/Utf8Text.h"

namespace {

constexpr char kChooseOtherName[] = "Please choose a different name for the playlist!!!";
constexpr char kPlaylistCaption[] = "Zy";

CommandOutcome Play(std::string_view payload, LinkCommands& commands) {
    const PlayPayload play = SplitPlayPayload(UnescapeHighBytes(payload));
    commands.PlayVideo(play.title, play.link);
    return CommandOutcome::Done;
}

CommandOutcome KeepFavourite(std::string_view payload, LinkCommands& commands) {
    commands.KeepFavourite(UnescapeHighBytes(payload));
    return CommandOutcome::Done;
}

// "favlistmodify": the page that follows is all there is to it; the payload is ignored.
CommandOutcome ModifyPlaylists(std::string_view, LinkCommands&) { return CommandOutcome::Done; }

// The program's own playlist links keep what they carry: no un-escaping.
CommandOutcome AddFavourite(std::string_view payload, LinkCommands& commands) {
    TellPlaylistResult(commands.AddFavouriteTo(std::string(payload)));
    return CommandOutcome::Done;
}

CommandOutcome RenamePlaylist(std::string_view payload, LinkCommands& commands) {
    if (const std::optional<RenameForm> form = ParseRenameForm(payload))
        TellPlaylistResult(commands.RenamePlaylist(form->oldName, form->newName));
    return CommandOutcome::Done;
}

CommandOutcome DeletePlaylist(std::string_view payload, LinkCommands& commands) {
    TellPlaylistResult(commands.DeletePlaylist(std::string(payload)));
    return CommandOutcome::Done;
}

CommandOutcome DeleteVideo(std::string_view payload, LinkCommands& commands) {
    TellPlaylistResult(commands.DeleteVideo(std::string(payload)));
    return CommandOutcome::Done;
}

CommandOutcome PlayFromPlaylist(std::string_view payload, LinkCommands& commands) {
    const PlayPayload play = SplitPlayPayload(payload);
    commands.PlayVideo(play.title, play.link);
    return CommandOutcome::Done;
}

CommandOutcome OpenPlaylist(std::string_view payload, LinkCommands& commands) {
    commands.OpenPlaylist(std::string(payload));
    return CommandOutcome::Done;
}

CommandOutcome OpenInBrowser(std::string_view payload, LinkCommands& commands) {
    commands.OpenInBrowserAndQuit(std::string(payload));
    return CommandOutcome::Done;
}

// A new playlist takes the waiting video, if any. When nothing was created the page stays, so the
// user can type another name.
CommandOutcome CreatePlaylist(std::string_view payload, LinkCommands& commands) {
    const std::optional<std::string_view> name = CreateFormName(payload);
    if (!name) return CommandOutcome::NotACommand;
    if (name->empty()) return CommandOutcome::PageStays;
    const PlaylistResult created = commands.CreatePlaylist(std::string(*name));
    TellPlaylistResult(created);
    if (created != PlaylistResult::Ok) return CommandOutcome::PageStays;
    TellPlaylistResult(commands.AddFavouriteTo(std::string(*name)));
    return CommandOutcome::Done;
}

constexpr NextPage kUnchanged{};
constexpr NextPage kCurrentPlaylist{NextPage::CurrentPlaylist};
constexpr NextPage Playlists(PlaylistsMode mode) { return {NextPage::Playlists, mode}; }

// The view lowercases a target's scheme, as URL parsing does, so the two command words with
// capitals before their colon are also taken in lower case.
constexpr LinkCommand kLinkCommands[] = {
    {"qeloplay:", Play, kUnchanged},
    {"qelofav:", KeepFavourite, Playlists(PLAYLISTS_ADD)},
    {"favlistmodify", ModifyPlaylists, Playlists(PLAYLISTS_MODIFY)},
    {"favlistadd:", AddFavourite, Playlists(PLAYLISTS_VIEW)},
    {"favlistRename", RenamePlaylist, Playlists(PLAYLISTS_VIEW)},
    {"favlistDelete:", DeletePlaylist, Playlists(PLAYLISTS_AFTER_DELETE)},
    {"favlistdelete:", DeletePlaylist, Playlists(PLAYLISTS_AFTER_DELETE)},
    {"favVideoDelete:", DeleteVideo, kCurrentPlaylist},
    {"favvideodelete:", DeleteVideo, kCurrentPlaylist},
    {"favlistplay:", PlayFromPlaylist, kUnchanged},
    {"favlistopen:", OpenPlaylist, kUnchanged},
    {"qelokill:", OpenInBrowser, kUnchanged},
    {"favlistcreate", CreatePlaylist, Playlists(PLAYLISTS_VIEW)},
};

void ShowNextPage(const NextPage& next, LinkCommands& commands) {
    switch (next.kind) {
        case NextPage::Unchanged:
            break;
        case NextPage::Playlists:
            commands.ShowPlaylists(next.mode);
            break;
        case NextPage::CurrentPlaylist:
            commands.OpenPlaylist(commands.CurrentPlaylist());
            break;
    }
}

}  // namespace

std::span<const LinkCommand> LinkCommandTable() { return kLinkCommands; }

const LinkCommand* FindLinkCommand(std::string_view target) {
    for (const LinkCommand& command : kLinkCommands)
        if (target.starts_with(command.prefix)) return &command;
    return nullptr;
}

bool OnLinkClicked(const std::string& target, LinkCommands& commands) {
    if (target.empty() || CharacterCount(target) >= kMaxTargetCharacters) return false;
    const LinkCommand* command = FindLinkCommand(target);
    if (command == nullptr) return false;
    const std::string_view payload = std::string_view(target).substr(command->prefix.size());
    switch (command->run(payload, commands)) {
        case CommandOutcome::NotACommand:
            return false;
        case CommandOutcome::PageStays:
            return true;
        case CommandOutcome::Done:
            break;
    }
    ShowNextPage(command->next, commands);
    return true;
}

void TellPlaylistResult(PlaylistResult result) {
    switch (result) {
        case PlaylistResult::NameRefused:
        case PlaylistResult::NameTaken:
            ShowMessageBox(kChooseOtherName, kPlaylistCaption);
            break;
        case PlaylistResult::Ok:
        case PlaylistResult::NothingGiven:
        case PlaylistResult::NotAFileName:
        case PlaylistResult::NotFound:
        case PlaylistResult::FileFailed:
            break;
    }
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
