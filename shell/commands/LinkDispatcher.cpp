/*
 * Turns a clicked link target into a playlist or playback command. The target's start is matched
 * against a table of prefixes, and the matched handler runs on the rest of the target. Unless the
 * handler keeps the current page, the page that the table names for that prefix is shown next.
 * Targets that reach the character limit run no handler; only a create or rename form with a name
 * that is too long is answered, with its refusal. The same code builds the message-box and
 * question texts for playlist results.
 */
#include "shell/commands/LinkDispatcher.h"

#include <optional>

#include "platform/MessageBox.h"
#include "platform/QuestionBox.h"
#include "playlists/PlaylistStore.h"
#include "shell/Utf8Text.h"

namespace {

constexpr char kChooseOtherName[] = "Please choose a different name for the playlist!!!";
constexpr char kPlaylistCaption[] = "Zy";

// Only the video links are un-escaped before being split into a title and a link.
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
    TellPlaylistResult(commands.AddFavouriteTo(std::string(payload)), payload);
    return CommandOutcome::Done;
}

// A name field that was sent with nothing but blanks (each sent as '+') in it.
bool IsBlankName(std::optional<std::string_view> typed) {
    // An absent field is not blank. The field ends at the next '&', so "++&oldurl=x" counts as
    // blank, and so does an empty field.
    return typed &&
           typed->substr(0, typed->find('&')).find_first_not_of('+') == std::string_view::npos;
}

CommandOutcome RenamePlaylist(std::string_view payload, LinkCommands& commands) {
    // A form that cannot be parsed shows an error only when its new name is blank and an old
    // address was sent. Any other unparsable form still returns Done, so the playlists page
    // follows.
    if (const std::optional<RenameForm> form = ParseRenameForm(payload)) {
        TellPlaylistResult(commands.RenamePlaylist(form->oldName, form->newName), form->newName);
    } else if (IsBlankName(FormField(payload, "newname=")) &&
               !FormField(payload, "oldurl=").value_or("").empty()) {
        ShowMessageBox(kNameMissingText, kPlaylistCaption);
        return CommandOutcome::PageStays;
    }
    return CommandOutcome::Done;
}

// A deletion the user did not confirm leaves the page as it is.
CommandOutcome DeletePlaylist(std::string_view payload, LinkCommands& commands) {
    const std::string name(payload);
    // The videos are counted before asking, so that the question can give the number. Answering no
    // keeps the page.
    if (!AskYesNo(DeletePlaylistQuestion(name, commands.CountVideos(name)), kPlaylistCaption))
        return CommandOutcome::PageStays;
    TellPlaylistResult(commands.DeletePlaylist(name), name);
    return CommandOutcome::Done;
}

CommandOutcome DeleteVideo(std::string_view payload, LinkCommands& commands) {
    const std::string key(payload);
    if (!AskYesNo(DeleteVideoQuestion(commands.VideoName(key), commands.CurrentPlaylist()),
                  kPlaylistCaption))
        return CommandOutcome::PageStays;
    // The message names the playlist that is current after the deletion.
    TellPlaylistResult(commands.DeleteVideo(key), commands.CurrentPlaylist());
    return CommandOutcome::Done;
}

CommandOutcome PlayFromPlaylist(std::string_view payload, LinkCommands& commands) {
    const PlayPayload play = SplitPlayPayload(payload);
    // A plain play starts at 0 seconds, while a resume passes the start that it carries.
    commands.PlayFromPlaylist(play.title, play.link, 0);
    return CommandOutcome::Done;
}

CommandOutcome ResumeFromPlaylist(std::string_view payload, LinkCommands& commands) {
    const ResumePayload play = SplitResumePayload(payload);
    commands.PlayFromPlaylist(play.title, play.link, play.startSeconds);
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
    // NotACommand makes OnLinkClicked report the link as not handled.
    if (!name) return CommandOutcome::NotACommand;
    if (name->empty()) {
        ShowMessageBox(kNameMissingText, kPlaylistCaption);
        return CommandOutcome::PageStays;
    }
    const PlaylistResult created = commands.CreatePlaylist(std::string(*name));
    TellPlaylistResult(created, *name);
    // The waiting video is added only after the playlist was created. Each result's message is
    // shown only when it is not empty.
    if (created != PlaylistResult::Ok) return CommandOutcome::PageStays;
    TellPlaylistResult(commands.AddFavouriteTo(std::string(*name)), *name);
    return CommandOutcome::Done;
}

// Values for the table's third column: stay on the page, reopen the current playlist, or show the
// playlists page in a given mode.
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
    {"favlistresume:", ResumeFromPlaylist, kUnchanged},
    {"favlistopen:", OpenPlaylist, kUnchanged},
    {"qelokill:", OpenInBrowser, kUnchanged},
    {"favlistcreate", CreatePlaylist, Playlists(PLAYLISTS_VIEW)},
};

// A playlist form whose target is too long to take was sent with a name far over the limit: it is
// refused as that name would be, and the page stays. Other over-long targets match nothing.
bool TellNameTooLong(const LinkCommand& command, std::string_view target) {
    // The payload is the target after the matched prefix. Only the create and rename handlers have
    // a name to check here.
    const std::string_view payload = target.substr(command.prefix.size());
    std::optional<std::string_view> name;
    if (command.run == CreatePlaylist)
        name = CreateFormName(payload);
    else if (command.run == RenamePlaylist)
        name = FormField(payload, "newname=");
    if (!name) return false;
    // The typed name ends at the next '&' of the form.
    const std::string_view typed = name->substr(0, name->find('&'));
    // Only a name that is too long is answered here. Any other problem leaves the link unhandled.
    if (PlaylistStore::CheckPlaylistName(typed) != NameProblem::TooLong) return false;
    TellPlaylistResult(PlaylistResult::NameRefused, typed);
    return true;
}

void ShowNextPage(const NextPage& next, LinkCommands& commands) {
    switch (next.kind) {
        case NextPage::Unchanged:
            break;
        case NextPage::Playlists:
            commands.ShowPlaylists(next.mode);
            break;
        case NextPage::CurrentPlaylist:
            // The current playlist is read after the handler ran, so a deletion's result is what
            // is shown.
            commands.OpenPlaylist(commands.CurrentPlaylist());
            break;
    }
}

}  // namespace

std::span<const LinkCommand> LinkCommandTable() { return kLinkCommands; }

const LinkCommand* FindLinkCommand(std::string_view target) {
    // The first matching prefix wins. No prefix in the table starts another one, so the order of
    // the entries does not change which one matches.
    for (const LinkCommand& command : kLinkCommands)
        if (target.starts_with(command.prefix)) return &command;
    return nullptr;
}

bool OnLinkClicked(const std::string& target, LinkCommands& commands) {
    // An empty target is never treated as a command.
    if (target.empty()) return false;
    const LinkCommand* command = FindLinkCommand(target);
    // The limit is counted in characters, not bytes. At or over the limit no handler runs, and the
    // result is true only when a create or rename form carries a name that is too long.
    if (CharacterCount(target) >= kMaxTargetCharacters)
        return command != nullptr && TellNameTooLong(*command, target);
    if (command == nullptr) return false;
    const std::string_view payload = std::string_view(target).substr(command->prefix.size());
    // PageStays counts as handled but skips the next page. Done goes on to show the page that the
    // table names.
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

namespace {

// A stored name as the user typed it, for messages.
std::string Shown(std::string_view name) { return ShownPlaylistName(name); }

std::string RefusalReason(std::string_view name) {
    // An empty name, or one with no problem, gives no reason, so the caller shows only the request
    // to choose another name.
    switch (PlaylistStore::CheckPlaylistName(name)) {
        case NameProblem::NotAFileName:
            return "\"" + Shown(name) + "\" cannot be a file name.";
        case NameProblem::Reserved:
            return "\"" + Shown(name) + "\" is the name of one of the program's own files.";
        case NameProblem::TooLong:
            // The size reported is the name's byte length, the same unit as kPlaylistNameLimit.
            return "The name is too long: a playlist name may take " +
                   std::to_string(kPlaylistNameLimit) + " bytes when stored, this one takes " +
                   std::to_string(name.size()) + ".";
        case NameProblem::HoldsSeparator:
            return "The name holds \"$#\", which the playlist files keep for themselves.";
        case NameProblem::Empty:
        case NameProblem::None:
            break;
    }
    return {};
}

}  // namespace

std::string PlaylistResultMessage(PlaylistResult result, std::string_view name) {
    switch (result) {
        case PlaylistResult::NameRefused: {
            const std::string reason = RefusalReason(name);
            // The reason, when there is one, comes before the shared request to choose another
            // name.
            return reason.empty() ? kChooseOtherName : reason + " " + kChooseOtherName;
        }
        case PlaylistResult::NameTaken:
            return kChooseOtherName;
        case PlaylistResult::AlreadyThere:
            return "This video is already in " + Shown(name) + ".";
        case PlaylistResult::Ok:
        // These results have no message, so TellPlaylistResult shows nothing for them.
        case PlaylistResult::NothingGiven:
        case PlaylistResult::NotAFileName:
        case PlaylistResult::NotFound:
        case PlaylistResult::FileFailed:
        case PlaylistResult::Cancelled:
            break;
    }
    return {};
}

void TellPlaylistResult(PlaylistResult result, std::string_view name) {
    const std::string message = PlaylistResultMessage(result, name);
    if (!message.empty()) ShowMessageBox(message, kPlaylistCaption);
}

std::string DeletePlaylistQuestion(std::string_view name, int videos) {
    // The singular form is used only for exactly one video: 0 gives "0 videos?", 1 gives "1
    // video?".
    return "Delete the playlist \"" + Shown(name) + "\" and its " + std::to_string(videos) +
           (videos == 1 ? " video?" : " videos?");
}

std::string DeleteVideoQuestion(std::string_view videoName, std::string_view playlist) {
    // An empty name reads as "this video". Any other name is quoted after passing through
    // WithValidUtf8.
    const std::string video =
        videoName.empty() ? "this video" : "\"" + WithValidUtf8(videoName) + "\"";
    return "Delete the video " + video + " from the playlist \"" + Shown(playlist) + "\"?";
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
