// What the link commands do (the dispatcher in shell/commands finds them in a page's target): the
// playlist commands go to the playlists, a video to play and the hand-off to the browser to the
// process the page runs in (Actions): the menu process hands a video over, the player plays it.
//
// Threads: UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/commands/LinkDispatcher.h"
#include "stream/TuningConfig.h"

class HtmlView;
class PlaylistCommands;
class PlaylistStore;
class PlaylistWindow;
class SettingsStore;

class LinkCommandHandlers : public LinkCommands {
  public:
    struct Actions {
        std::function<void(const std::string& title, const std::string& link)> playVideo;
        std::function<void()> quitAll;  // ends both processes; does not return
    };
    // The stores, the view and the window are the caller's and outlive this object.
    LinkCommandHandlers(PlaylistStore& favourites, SettingsStore& settings, const Tuning& tuning,
                        HtmlView& view, PlaylistWindow& window, Actions actions);
    ~LinkCommandHandlers() override;

    void PlayVideo(const std::string& title, const std::string& link) override;
    void PlayFromPlaylist(const std::string& title, const std::string& link,
                          uint32_t startSeconds) override;
    void KeepFavourite(const std::string& link) override;
    void ShowPlaylists(PlaylistsMode mode) override;
    PlaylistResult AddFavouriteTo(const std::string& playlist) override;
    PlaylistResult CreatePlaylist(const std::string& name) override;
    PlaylistResult RenamePlaylist(const std::string& oldName, const std::string& newName) override;
    PlaylistResult DeletePlaylist(const std::string& name) override;
    PlaylistResult DeleteVideo(const std::string& key) override;
    void OpenPlaylist(const std::string& name) override;
    std::string CurrentPlaylist() const override;
    int CountVideos(const std::string& playlist) const override;
    std::string VideoName(const std::string& key) const override;
    void OpenInBrowserAndQuit(const std::string& address) override;

  private:
    Actions actions_;
    SettingsStore& settings_;
    std::unique_ptr<PlaylistCommands> playlists_;
};
