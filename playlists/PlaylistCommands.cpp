#include "playlists/PlaylistCommands.h"

#include <optional>
#include <utility>

#include "net/PageDownloader.h"
#include "net/ServerList.h"
#include "platform/HtmlView.h"
#include "playlists/PlaylistStore.h"

namespace {

constexpr char kPlaylistsCaption[] = "myFavs";
constexpr char kPlaylistCaptionStart[] = "myFavs: ";

}  // namespace

PlaylistService ServiceFromNet(const Tuning& tuning) {
    PlaylistService service;
    service.fetchPage = [&tuning](const char* path, std::string* text) {
        const std::optional<std::string> body = DownloadToMemory(tuning, PageUrl(path).c_str());
        if (!body) return false;
        // The page is text: it ends at its first zero byte.
        text->assign(body->c_str());
        return true;
    };
    service.pageUrl = [](const char* path) { return PageUrl(path); };
    service.images.downloadToFile = [&tuning](const std::string& address, const std::string& file) {
        return DownloadToFile(tuning, address.c_str(), file.c_str());
    };
    service.images.ensureImage = [](const std::string& image) { EnsureImage(image.c_str()); };
    return service;
}

PlaylistCommands::PlaylistCommands(PlaylistStore& store, SettingsStore& settings, HtmlView& view,
                                   PlaylistWindow& window, PlaylistService service,
                                   std::string imagesAddress)
    : store_(store),
      settings_(settings),
      view_(view),
      window_(window),
      service_(std::move(service)),
      imagesAddress_(std::move(imagesAddress)) {}

void PlaylistCommands::ShowPage(const std::string& page) {
    view_.Clear();
    view_.AddText(page);
    view_.EndOfSource();
}

void PlaylistCommands::ShowPlaylists(PlaylistsMode mode) {
    window_.SetCaption(kPlaylistsCaption);
    window_.EnablePageCommands();
    window_.ShowBlankPage();
    if (service_.images.ensureImage) service_.images.ensureImage(std::string(kDeleteImageName));
    std::string pageStart;
    if (!service_.fetchPage(PAGE_PLAYLIST, &pageStart)) {
        window_.NavigateTo(service_.pageUrl(PAGE_HOME));
        return;
    }
    const std::string index = store_.ReadIndex();
    if (index.empty() && mode == PLAYLISTS_AFTER_DELETE) {
        window_.NavigateTo(service_.pageUrl(PAGE_HOME));
        return;
    }
    ShowPage(
        BuildPlaylistsPage(pageStart, index, mode, imagesAddress_,
                           [this](std::string_view name) { return store_.CountRecords(name); }));
}

void PlaylistCommands::OpenPlaylist(const std::string& name) {
    window_.SetCaption(kPlaylistCaptionStart + name);
    currentPlaylist_ = name;
    window_.SetCurrentPage(name);
    window_.ShowBlankPage();
    std::string pageStart;
    if (!service_.fetchPage(PAGE_PLAYLIST_CSS, &pageStart)) {
        window_.NavigateTo(service_.pageUrl(PAGE_CHANNELS));
        return;
    }
    std::string content;
    store_.ReadListFile(name, &content);
    if (content.empty()) {
        ShowPlaylists(PLAYLISTS_VIEW);
        return;
    }
    ShowPage(BuildPlaylistPage(pageStart, name, content, imagesAddress_));
}

void PlaylistCommands::KeepFavourite(const std::string& link) { pendingVideoLink_ = link; }

PlaylistResult PlaylistCommands::AddFavouriteTo(const std::string& playlist) {
    if (pendingVideoLink_.empty()) return PlaylistResult::NothingGiven;
    const PlaylistResult added =
        AddVideoToPlaylist(store_, settings_, playlist, pendingVideoLink_, service_.images);
    pendingVideoLink_.clear();
    return added;
}

PlaylistResult PlaylistCommands::CreatePlaylist(const std::string& name) {
    return store_.CreatePlaylist(name);
}

PlaylistResult PlaylistCommands::RenamePlaylist(const std::string& oldName,
                                                const std::string& newName) {
    return store_.RenamePlaylist(oldName, newName);
}

PlaylistResult PlaylistCommands::DeletePlaylist(const std::string& name) {
    return store_.DeletePlaylist(name);
}

PlaylistResult PlaylistCommands::DeleteVideo(const std::string& key) {
    return store_.DeleteVideo(currentPlaylist_, key);
}
