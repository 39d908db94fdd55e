// The link-command dispatcher: pages talk back to the program through link and form targets that
// start with a command word. OnLinkClicked looks the target up in the command table (rows are
// tried in order, the first prefix that starts the target wins, case-sensitive), runs the row's
// command on the payload behind the prefix and then shows the row's next page; a target without a
// known prefix is an ordinary address, which the view follows. A deletion is asked (Yes/No)
// before it runs, and what a playlist change came to is told to the user here too, so the table is
// the one place that decides what follows a command.
//
// Threads: UI thread (inside the view's link notification).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "playlists/PlaylistPages.h"
#include "playlists/PlaylistResult.h"
#include "shell/commands/LinkPayloads.h"

// What the commands do; shell/menu/LinkCommandHandlers implements them (playlist commands with the
// playlists).
// Playlist names are as stored (form-encoded). None of them shows a page after its change.
class LinkCommands {
  public:
    virtual ~LinkCommands() = default;
    virtual void PlayVideo(const std::string& title, const std::string& link) = 0;
    // A video of the playlist opened last, played as PlayVideo plays it from `startSeconds` on
    // (0: the start); where it stops is kept in the playlist.
    virtual void PlayFromPlaylist(const std::string& title, const std::string& link,
                                  uint32_t startSeconds) = 0;
    // Keeps the link of the video waiting to be added to a playlist.
    virtual void KeepFavourite(const std::string& link) = 0;
    // Adds the waiting video (if any) to the playlist and forgets it.
    virtual PlaylistResult AddFavouriteTo(const std::string& playlist) = 0;
    virtual PlaylistResult CreatePlaylist(const std::string& name) = 0;
    virtual PlaylistResult RenamePlaylist(const std::string& oldName,
                                          const std::string& newName) = 0;
    virtual PlaylistResult DeletePlaylist(const std::string& name) = 0;
    // Removes the video of `key` from the playlist opened last.
    virtual PlaylistResult DeleteVideo(const std::string& key) = 0;
    virtual void ShowPlaylists(PlaylistsMode mode) = 0;
    virtual void OpenPlaylist(const std::string& name) = 0;
    // The playlist page opened last (its name).
    virtual std::string CurrentPlaylist() const = 0;
    // The number of videos in the playlist.
    virtual int CountVideos(const std::string& playlist) const = 0;
    // The shown name of the video of `key` in the playlist opened last; empty when there is none.
    virtual std::string VideoName(const std::string& key) const = 0;
    virtual void OpenInBrowserAndQuit(const std::string& address) = 0;
};

// The page shown after a command has run.
struct NextPage {
    enum Kind {
        Unchanged,        // the command showed what it shows itself, or nothing
        Playlists,        // the playlists page in `mode`
        CurrentPlaylist,  // the playlist opened last, again
    };
    Kind kind = Unchanged;
    PlaylistsMode mode = PLAYLISTS_VIEW;
};

// What a command made of its payload.
enum class CommandOutcome {
    Done,         // ran: the row's next page follows
    PageStays,    // nothing done (a form without a name, a deletion not confirmed): handled, the
                  // page stays as it is
    NotACommand,  // the view follows the target after all
};

struct LinkCommand {
    std::string_view prefix;
    CommandOutcome (*run)(std::string_view payload, LinkCommands& commands);
    NextPage next;
};

// The commands in the order they are tried.
std::span<const LinkCommand> LinkCommandTable();
// The first row whose prefix starts `target`, or null.
const LinkCommand* FindLinkCommand(std::string_view target);

// Targets of this many characters or more are refused (they match nothing).
constexpr std::size_t kMaxTargetCharacters = 2048;

// Runs the command of `target`. True when a command ran (the view must not follow the target);
// false for an empty or over-long target, an ordinary address, and a "favlistcreate" without
// "newname=". An over-long create or rename form is the exception: its name is refused as too
// long, with the message, and the page stays (true).
bool OnLinkClicked(const std::string& target, LinkCommands& commands);

// What the user is told of a playlist change to the playlist (or name) `name`, as stored: a taken
// name gets "Please choose a different name for the playlist!!!", a refused one the same after
// the reason, a video already in the playlist says so; empty for results that pass silently
// (the rest: nothing was asked of the user, or a file failed and what was there stays).
std::string PlaylistResultMessage(PlaylistResult result, std::string_view name);
// Shows PlaylistResultMessage in a message box (caption "Zy"), if there is one.
void TellPlaylistResult(PlaylistResult result, std::string_view name);

// Asked (Yes/No, caption "Zy") before a playlist or a video is deleted.
std::string DeletePlaylistQuestion(std::string_view name, int videos);
std::string DeleteVideoQuestion(std::string_view videoName, std::string_view playlist);
// Said when a create or rename form arrives without a name.
inline constexpr char kNameMissingText[] = "Please type a name for the playlist.";

// True for an http:// or https:// address with a host (the only ones given to the browser).
bool IsWebAddress(std::string_view address);
