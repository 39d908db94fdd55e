// The playlist commands of the page links ("qelofav:", "favlistadd:", "favlistcreate",
// "favlistRename", "favlistDelete:", "favVideoDelete:", "favlistopen:") and the two playlist
// pages. Holds the video waiting to be added and the playlist opened last. The commands change the
// playlists and return what came of it; which page follows and what the user is told is the
// link dispatcher's to decide. Names are as stored (form-encoded) and shown decoded (the window
// title too). The page after a video was added says so in its status line; the add page names the
// video waiting to be added. Without the service's page texts the pages use built-in ones.
//
// Threads: menu process, UI thread; the service downloads block it.
#pragma once

#include <functional>
#include <string>

#include "base/crtdbg.h"
#include "playlists/PlaylistPages.h"
#include "playlists/PlaylistResult.h"
#include "playlists/VideoRecord.h"
#include "stream/TuningConfig.h"

class HtmlView;
class PlaylistStore;
class SettingsStore;

// What the commands change in the window that shows their pages.
class PlaylistWindow {
  public:
    virtual ~PlaylistWindow() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    // The black page shown while a page's service text is fetched.
    virtual void ShowBlankPage() = 0;
    // Back and Home enabled, VBox as its flag says.
    virtual void EnablePageCommands() = 0;
    // Loads a service page instead of a playlist page.
    virtual void NavigateTo(const std::string& address) = 0;
    // The page the user is on, to come back to after playback.
    virtual void SetCurrentPage(const std::string& page) = 0;
};

// How the commands reach the service; ServiceFromNet() uses the page downloader with `tuning` (the
// application's tuning in force, which outlives the service).
struct PlaylistService {
    // The page's text up to its first zero byte; false when the download failed.
    std::function<bool(const char* path, std::string* text)> fetchPage;
    std::function<std::string(const char* path)> pageUrl;
    ImageFetcher images;
};
PlaylistService ServiceFromNet(const Tuning& tuning);

class PlaylistCommands : public TrackedObject {
  public:
    // `imagesAddress`: the images folder as a file:// address ending in '/'.
    PlaylistCommands(PlaylistStore& store, SettingsStore& settings, HtmlView& view,
                     PlaylistWindow& window, PlaylistService service, std::string imagesAddress);

    void ShowPlaylists(PlaylistsMode mode);
    // Shows the playlist's page and makes it the current playlist and page; a playlist without
    // videos shows the playlists page instead.
    void OpenPlaylist(const std::string& name);

    // "qelofav:": keeps the link of the video waiting for a playlist (a later one replaces it).
    void KeepFavourite(const std::string& link);
    // "favlistadd:", and after "favlistcreate": adds the waiting video to the playlist and forgets
    // it; NothingGiven when no video waits.
    PlaylistResult AddFavouriteTo(const std::string& playlist);
    // "favlistcreate", "favlistRename", "favlistDelete:", "favVideoDelete:" (in the current
    // playlist).
    PlaylistResult CreatePlaylist(const std::string& name);
    PlaylistResult RenamePlaylist(const std::string& oldName, const std::string& newName);
    PlaylistResult DeletePlaylist(const std::string& name);
    PlaylistResult DeleteVideo(const std::string& key);

    const std::string& CurrentPlaylist() const { return currentPlaylist_; }
    int CountVideos(const std::string& playlist) const;
    // The "videoname=" field of the record DeleteVideo(key) would remove; empty when none.
    std::string VideoName(const std::string& key) const;
    const std::string& PendingVideoLink() const { return pendingVideoLink_; }

  private:
    void ShowPage(const std::string& page);
    // The status line for the next page shown, once.
    std::string TakeStatus();

    PlaylistStore& store_;
    SettingsStore& settings_;
    HtmlView& view_;
    PlaylistWindow& window_;
    PlaylistService service_;
    std::string imagesAddress_;
    std::string pendingVideoLink_;
    std::string currentPlaylist_;
    std::string status_;
};
