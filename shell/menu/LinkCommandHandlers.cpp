/*
 * Carries out the link commands for the process that owns it. Each playlist command is passed
 * unchanged to a PlaylistCommands made in the constructor and owned for this object's life.
 * Playing a video and quitting go through the Actions the process supplies. Before playVideo, two
 * settings values record whether the video came from a playlist and where it starts. The hand-off
 * to the browser always ends with quitAll, whether or not the browser opened.
 */
#include "shell/menu/LinkCommandHandlers.h"

#include "platform/MessageBox.h"
#include "platform/gtk/DefaultHandler.h"
#include "playlists/PlaylistCommands.h"
#include "playlists/ResumePoint.h"
#include "settings/SettingsStore.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/menu/LocalPages.h"

LinkCommandHandlers::LinkCommandHandlers(PlaylistStore& favourites, SettingsStore& settings,
                                         const Tuning& tuning, HtmlView& view,
                                         PlaylistWindow& window, Actions actions)
    : actions_(std::move(actions)),
      settings_(settings),
      playlists_(std::make_unique<PlaylistCommands>(favourites, settings, view, window,
                                                    ServiceFromNet(tuning),
                                                    FileAddress(SettingsStore::ImagesFolder()))) {}

LinkCommandHandlers::~LinkCommandHandlers() = default;

void LinkCommandHandlers::PlayVideo(const std::string& title, const std::string& link) {
    // No playlist keeps this video's place.
    settings_.WriteValue(kPlayPlaylistValue, "");
    // Both values are cleared before playVideo, so a playlist or start time left by an earlier
    // playlist playback does not carry over to this video.
    settings_.WriteValue(kPlayStartValue, "");
    actions_.playVideo(title, link);
}

void LinkCommandHandlers::PlayFromPlaylist(const std::string& title, const std::string& link,
                                           uint32_t startSeconds) {
    // The player keeps the place where the video stops in this playlist's record.
    settings_.WriteValue(kPlayPlaylistValue, playlists_->CurrentPlaylist());
    // The playlist open at the time of the call and the start second are in the settings before
    // playVideo runs, so they are already stored when the video is handed over or played.
    settings_.WriteNumber(kPlayStartValue, startSeconds);
    actions_.playVideo(title, link);
}

void LinkCommandHandlers::KeepFavourite(const std::string& link) {
    playlists_->KeepFavourite(link);
}

void LinkCommandHandlers::ShowPlaylists(PlaylistsMode mode) { playlists_->ShowPlaylists(mode); }

// Each PlaylistResult here comes straight from PlaylistCommands; nothing in this class checks or
// changes it.
PlaylistResult LinkCommandHandlers::AddFavouriteTo(const std::string& playlist) {
    return playlists_->AddFavouriteTo(playlist);
}

PlaylistResult LinkCommandHandlers::RenamePlaylist(const std::string& oldName,
                                                   const std::string& newName) {
    return playlists_->RenamePlaylist(oldName, newName);
}

PlaylistResult LinkCommandHandlers::DeletePlaylist(const std::string& name) {
    return playlists_->DeletePlaylist(name);
}

PlaylistResult LinkCommandHandlers::DeleteVideo(const std::string& key) {
    return playlists_->DeleteVideo(key);
}

void LinkCommandHandlers::OpenPlaylist(const std::string& name) { playlists_->OpenPlaylist(name); }

// Also the value PlayFromPlaylist stores as the playlist being played.
std::string LinkCommandHandlers::CurrentPlaylist() const { return playlists_->CurrentPlaylist(); }

int LinkCommandHandlers::CountVideos(const std::string& playlist) const {
    return playlists_->CountVideos(playlist);
}

std::string LinkCommandHandlers::VideoName(const std::string& key) const {
    return playlists_->VideoName(key);
}

void LinkCommandHandlers::OpenInBrowserAndQuit(const std::string& address) {
    Trace("open-browser", address);
    // The message box with the download text and site shows when the address is not a web address
    // or the default handler could not open it; in every case quitAll follows and does not return.
    if (!IsWebAddress(address) || !OpenWithDefaultHandler(address))
        ShowMessageBox(std::string(kDownloadNewVersionText) + kDownloadSite, "Zy");
    actions_.quitAll();
}

PlaylistResult LinkCommandHandlers::CreatePlaylist(const std::string& name) {
    return playlists_->CreatePlaylist(name);
}
