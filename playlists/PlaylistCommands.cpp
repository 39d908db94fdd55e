/*
 * Carries out the playlist link commands on the store and draws the two playlist pages into the
 * view. A page is drawn in a fixed order: caption and window state, a blank page while the service
 * text is fetched, the stored index or list read, and then the page string from PlaylistPages
 * written into the view in one pass. The waiting video link and a one-shot status line survive
 * between calls, so a later ShowPlaylists or OpenPlaylist can report what an earlier
 * AddFavouriteTo did. The service is reached only through the function members of PlaylistService,
 * which ServiceFromNet fills from the network code.
 */
#include "playlists/PlaylistCommands.h"

#include <optional>
#include <utility>

#include "net/DeviceQuery.h"
#include "net/PageDownloader.h"
#include "net/ServerList.h"
#include "platform/HtmlView.h"
#include "playlists/BuiltInPageStarts.h"
#include "playlists/PlaylistStore.h"

namespace {

constexpr char kPlaylistsCaption[] = "myFavs";
constexpr char kPlaylistCaptionStart[] = "myFavs: ";

// A stored (form-encoded) name as the user typed it.
std::string Decoded(const std::string& name) { return ShownPlaylistName(name); }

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
    // Whatever EnsureImage returns is dropped.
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

// The order matters: Clear drops any half-written document, AddText collects the text, and
// EndOfSource shows it.
void PlaylistCommands::ShowPage(const std::string& page) {
    view_.Clear();
    view_.AddText(page);
    view_.EndOfSource();
}

std::string PlaylistCommands::TakeStatus() {
    // A moved-from string is left in an unspecified state, so the clear is what makes the next
    // call return empty; a status is shown on one page only.
    std::string status = std::move(status_);
    status_.clear();
    return status;
}

void PlaylistCommands::ShowPlaylists(PlaylistsMode mode) {
    window_.SetCaption(kPlaylistsCaption);
    window_.EnablePageCommands();
    window_.ShowBlankPage();
    // Only ensureImage is checked before use; fetchPage and pageUrl are called without a check, so
    // every service must set them.
    if (service_.images.ensureImage) service_.images.ensureImage(std::string(kDeleteImageName));
    std::string pageStart;
    // The playlists are local: without the service's text the page has its own.
    if (!service_.fetchPage(PAGE_PLAYLIST, &pageStart))
        pageStart = std::string(BuiltInPlaylistsPageStart());
    const std::string index = store_.ReadIndex();
    // After the last playlist is deleted there is nothing to list, so the window goes to the
    // service home page, and any waiting status is dropped rather than shown on some later page.
    if (index.empty() && mode == PLAYLISTS_AFTER_DELETE) {
        status_.clear();
        window_.NavigateTo(service_.pageUrl(PAGE_HOME));
        return;
    }
    std::string status = TakeStatus();
    // Example: when no status is waiting and the pending link's "videoname=" field is "Cats", the
    // line reads: Adding "Cats": choose a playlist or make a new one. A link without that field
    // says "this video".
    if (status.empty() && mode == PLAYLISTS_ADD && !pendingVideoLink_.empty()) {
        std::string video = GetLinkField(pendingVideoLink_, "videoname=");
        if (video.empty()) video = "this video";
        status = "Adding \"" + video + "\": choose a playlist or make a new one.";
    }
    // The count callback captures `this`, and BuildPlaylistsPage calls it once for each index
    // entry before it returns.
    ShowPage(BuildPlaylistsPage(
        pageStart, index, mode, imagesAddress_,
        [this](std::string_view name) { return store_.CountRecords(name); }, status));
}

void PlaylistCommands::OpenPlaylist(const std::string& name) {
    // The caption shows the decoded name, while currentPlaylist_ and the current page keep the
    // stored form that DeleteVideo and VideoName pass to the store.
    window_.SetCaption(kPlaylistCaptionStart + Decoded(name));
    currentPlaylist_ = name;
    window_.SetCurrentPage(name);
    window_.ShowBlankPage();
    std::string pageStart;
    // As on the playlists page: the program's own styles when the service's cannot be had.
    if (!service_.fetchPage(PAGE_PLAYLIST_CSS, &pageStart))
        pageStart = std::string(BuiltInPlaylistPageStart());
    std::string content;
    store_.ReadListFile(name, &content);
    // The result of ReadListFile is not checked, so an unreadable file looks the same as an empty
    // one. Both fall back to the playlists page, and currentPlaylist_ keeps the name set above.
    if (content.empty()) {
        ShowPlaylists(PLAYLISTS_VIEW);
        return;
    }
    ShowPage(BuildPlaylistPage(pageStart, name, content, imagesAddress_, TakeStatus()));
}

void PlaylistCommands::KeepFavourite(const std::string& link) { pendingVideoLink_ = link; }

PlaylistResult PlaylistCommands::AddFavouriteTo(const std::string& playlist) {
    if (pendingVideoLink_.empty()) return PlaylistResult::NothingGiven;
    // The link is cleared whatever the result, so after a failed add a new "qelofav:" is needed
    // before trying again.
    const PlaylistResult added =
        AddVideoToPlaylist(store_, settings_, playlist, pendingVideoLink_, service_.images);
    pendingVideoLink_.clear();
    // Told on the page that follows: the menu process has no bar to say it in.
    if (added == PlaylistResult::Ok) status_ = "Added to " + Decoded(playlist) + ".";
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
    // Acts on currentPlaylist_, which only OpenPlaylist sets; before any playlist is opened the
    // store is given an empty name.
    return store_.DeleteVideo(currentPlaylist_, key);
}

int PlaylistCommands::CountVideos(const std::string& playlist) const {
    return store_.CountRecords(playlist);
}

std::string PlaylistCommands::VideoName(const std::string& key) const {
    std::string content;
    // Reads the current playlist's file again and finds the record with the store's lookup. The
    // span it returns may begin with the separator, which is stripped so that the field search
    // sees only the record.
    store_.ReadListFile(currentPlaylist_, &content);
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!PlaylistStore::FindRecordToDelete(content, key, &begin, &end)) return {};
    std::string_view record = std::string_view(content).substr(begin, end - begin);
    if (record.starts_with(kRecordSeparator)) record.remove_prefix(kRecordSeparator.size());
    return GetLinkField(record, "videoname=");
}
