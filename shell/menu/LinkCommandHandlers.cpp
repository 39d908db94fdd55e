#include "shell/menu/LinkCommandHandlers.h"

#include "platform/MessageBox.h"
#include "platform/gtk/DefaultHandler.h"
#include "playlists/PlaylistCommands.h"
#include "settings/SettingsStore.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/menu/LocalPages.h"

LinkCommandHandlers::LinkCommandHandlers(PlaylistStore& favourites, SettingsStore& settings,
                                         HtmlView& view, PlaylistWindow& window, Actions actions)
    : actions_(std::move(actions)),
      playlists_(std::make_unique<PlaylistCommands>(favourites, settings, view, window,
                                                    ServiceFromNet(),
                                                    FileAddress(SettingsStore::ImagesFolder()))) {}

LinkCommandHandlers::~LinkCommandHandlers() = default;

void LinkCommandHandlers::PlayVideo(const std::string& title, const std::string& link) {
    actions_.playVideo(title, link);
}

void LinkCommandHandlers::KeepFavourite(const std::string& link) {
    playlists_->KeepFavourite(link);
}

void LinkCommandHandlers::ShowPlaylists(int mode) { playlists_->ShowPlaylists(mode); }

void LinkCommandHandlers::AddFavouriteTo(const std::string& playlist) {
    playlists_->AddFavouriteTo(playlist);
}

void LinkCommandHandlers::RenamePlaylist(const std::string& query) {
    playlists_->RenamePlaylist(query);
}

void LinkCommandHandlers::DeletePlaylist(const std::string& name) {
    playlists_->DeletePlaylist(name);
}

void LinkCommandHandlers::DeleteVideo(const std::string& key) { playlists_->DeleteVideo(key); }

void LinkCommandHandlers::PlayFromPlaylist(const std::string& payload) {
    const PlayPayload play = SplitPlayPayload(payload);
    PlayVideo(play.title, play.link);
}

void LinkCommandHandlers::OpenPlaylist(const std::string& name) { playlists_->OpenPlaylist(name); }

std::string LinkCommandHandlers::CurrentPlaylist() const { return playlists_->CurrentPlaylist(); }

void LinkCommandHandlers::OpenInBrowserAndQuit(const std::string& address) {
    Trace("open-browser", address);
    if (!IsWebAddress(address) || !OpenWithDefaultHandler(address))
        ShowMessageBox(std::string(kDownloadNewVersionText) + kDownloadSite, "Zy");
    actions_.quitAll();
}

void LinkCommandHandlers::CreatePlaylist(const std::string& query) {
    playlists_->CreatePlaylist(query);
}
