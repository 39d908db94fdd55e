#include "playlists/PlaylistCommands.h"

#include <cstdlib>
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
        uint32_t length = 0;
        char* block = DownloadToMemory(tuning, PageUrl(path).c_str(), &length);
        if (block == nullptr) return false;
        // The page is text: it ends at its first zero byte.
        text->assign(block);
        std::free(block);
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

void PlaylistCommands::ShowPlaylists(int mode) {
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
    const auto shown = mode >= PLAYLISTS_VIEW && mode <= PLAYLISTS_AFTER_DELETE
                           ? static_cast<PlaylistsMode>(mode)
                           : PLAYLISTS_VIEW;
    ShowPage(
        BuildPlaylistsPage(pageStart, index, shown, imagesAddress_,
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

void PlaylistCommands::KeepFavourite(const std::string& link) {
    pendingVideoLink_ = link;
    ShowPlaylists(PLAYLISTS_ADD);
}

void PlaylistCommands::AddPendingVideo(const std::string& playlist) {
    if (pendingVideoLink_.empty()) return;
    AddVideoToPlaylist(store_, settings_, playlist, pendingVideoLink_, service_.images);
    pendingVideoLink_.clear();
}

void PlaylistCommands::AddFavouriteTo(const std::string& playlist) {
    AddPendingVideo(playlist);
    ShowPlaylists(PLAYLISTS_VIEW);
}

void PlaylistCommands::CreatePlaylist(const std::string& query) {
    const std::string name = store_.CreatePlaylist(query);
    if (name.empty()) return;
    AddPendingVideo(name);
    ShowPlaylists(PLAYLISTS_VIEW);
}

void PlaylistCommands::RenamePlaylist(const std::string& query) {
    (void)store_.OnRenameCommand(query);
}

void PlaylistCommands::DeletePlaylist(const std::string& name) {
    (void)store_.DeletePlaylist(name);
}

void PlaylistCommands::DeleteVideo(const std::string& key) {
    (void)store_.DeleteVideo(currentPlaylist_, key);
}
