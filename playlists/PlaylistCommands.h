// The playlist commands of the page links ("qelofav:", "favlistadd:", "favlistcreate",
// "favlistRename", "favlistDelete:", "favVideoDelete:", "favlistopen:") and the two playlist
// pages they show. Holds the video waiting to be added and the playlist opened last.
//
// Threads: menu process, UI thread; the service downloads block it.
#pragma once

#include <functional>
#include <string>

#include "base/crtdbg.h"
#include "playlists/PlaylistPages.h"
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

    // Shows the playlists page; `mode` is a PlaylistsMode (other values show the view mode).
    void ShowPlaylists(int mode);
    // Shows the playlist's page and makes it the current playlist and page; a playlist without
    // videos shows the playlists page instead.
    void OpenPlaylist(const std::string& name);

    // "qelofav:": keeps the link and shows the playlists to pick one for it.
    void KeepFavourite(const std::string& link);
    // "favlistadd:": adds the kept link (if any) to the playlist, forgets it, shows the playlists.
    void AddFavouriteTo(const std::string& playlist);
    // "favlistcreate": creates the playlist of the form's "newname=" and adds the kept link to it;
    // then shows the playlists. When nothing was created the page stays as it is.
    void CreatePlaylist(const std::string& query);
    // "favlistRename", "favlistDelete:", "favVideoDelete:" (in the current playlist). The caller
    // shows the page that follows.
    void RenamePlaylist(const std::string& query);
    void DeletePlaylist(const std::string& name);
    void DeleteVideo(const std::string& key);

    const std::string& CurrentPlaylist() const { return currentPlaylist_; }
    const std::string& PendingVideoLink() const { return pendingVideoLink_; }

  private:
    void ShowPage(const std::string& page);
    void AddPendingVideo(const std::string& playlist);

    PlaylistStore& store_;
    SettingsStore& settings_;
    HtmlView& view_;
    PlaylistWindow& window_;
    PlaylistService service_;
    std::string imagesAddress_;
    std::string pendingVideoLink_;
    std::string currentPlaylist_;
};
