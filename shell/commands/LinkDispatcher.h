// The link-command dispatcher: pages talk back to the program through link and form targets that
// start with a command word. OnLinkClicked tries the eleven prefixes in a fixed order (the first
// that starts the target wins, case-sensitive), cuts the payload that follows and calls the
// command; a target without a known prefix is an ordinary address, which the view follows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the commands do; the main window implements them (playlist commands with the playlists).
class LinkCommands {
  public:
    virtual ~LinkCommands() = default;
    virtual void PlayVideo(const std::string& title, const std::string& link) = 0;
    // "qelofav:": keep the link for a playlist and show the playlists to pick one.
    virtual void KeepFavourite(const std::string& link) = 0;
    virtual void ShowPlaylists(int mode) = 0;
    // "favlistadd:": add the kept link to the playlist and forget it.
    virtual void AddFavouriteTo(const std::string& playlist) = 0;
    virtual void RenamePlaylist(const std::string& query) = 0;
    virtual void DeletePlaylist(const std::string& name) = 0;
    virtual void DeleteVideo(const std::string& key) = 0;
    virtual void PlayFromPlaylist(const std::string& payload) = 0;
    virtual void OpenPlaylist(const std::string& name) = 0;
    // The playlist page opened last (its name).
    virtual std::string CurrentPlaylist() const = 0;
    virtual void OpenInBrowserAndQuit(const std::string& address) = 0;
    // "favlistcreate" with a "newname=" field.
    virtual void CreatePlaylist(const std::string& query) = 0;
};

// Targets of this many characters or more are refused (they match nothing).
constexpr std::size_t kMaxTargetCharacters = 2048;

// Runs the command of `target`. True when a command ran (the view must not follow the target);
// false for an empty or over-long target, an ordinary address, and a "favlistcreate" without
// "newname=".
bool OnLinkClicked(const std::string& target, LinkCommands& commands);

struct PlayPayload {
    std::string link;
    std::string title;
};
// "link|title": the link up to the first '|' (as written), the title after it form-decoded;
// without '|' the whole payload is the link and the title is the stock one.
PlayPayload SplitPlayPayload(std::string_view payload);

// The view hands on non-ASCII characters of a target as %XX escapes of their UTF-8 bytes: turns
// the escapes of bytes 0x80 and above back into bytes and leaves every other escape as written.
std::string UnescapeHighBytes(std::string_view text);

// True for an http:// or https:// address with a host (the only ones given to the browser).
bool IsWebAddress(std::string_view address);
