/*
 * Builds and searches the video records of playlist files: the video's link, "##@@", the thumbnail
 * number and the separator. GetLinkField reads one "key=value|" field from a link;
 * PlaylistHoldsVideo uses it to compare videos by id, and AddVideoToPlaylist brings the store, the
 * image number from settings and the thumbnail download together.
 */
#include "playlists/VideoRecord.h"

#include "playlists/PlaylistStore.h"
#include "settings/DataFile.h"
#include "settings/SettingsStore.h"

// The text is cut at its first zero byte, and the key's first occurrence anywhere is used. The
// value runs to the next '|', except for "duration=", which takes the rest of the text. Example:
// "videoid=ab|x=1|" with "videoid=" gives "ab".
std::string GetLinkField(std::string_view text, std::string_view key) {
    text = text.substr(0, text.find('\0'));
    if (key.empty()) return {};
    std::size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view value = text.substr(at + key.size());
    if (key == "duration=") return std::string(value);
    std::size_t bar = value.find('|');
    if (bar == std::string_view::npos) return {};
    return std::string(value.substr(0, bar));
}

// Example: link "L" and number 7 give "L##@@7$#$#".
std::string FormatVideoRecord(std::string_view link, uint32_t number) {
    link = link.substr(0, link.find('\0'));
    std::string record(link);
    record += "##@@";
    record += std::to_string(number);
    record += kRecordSeparator;
    return record;
}

bool PlaylistHoldsVideo(std::string_view content, std::string_view link) {
    link = link.substr(0, link.find('\0'));
    const std::string id = GetLinkField(CutToByteLimit(link, kPlaylistTextLimit), "videoid=");
    std::size_t start = 0;
    for (std::size_t end = content.find(kRecordSeparator); end != std::string_view::npos;
         end = content.find(kRecordSeparator, start)) {
        std::string_view record = content.substr(start, end - start);
        start = end + kRecordSeparator.size();
        // The link ends at the last "##@@"; a record without one is compared whole.
        const std::string_view stored = record.substr(0, record.rfind("##@@"));
        if (id.empty() ? stored == link
                       : GetLinkField(CutToByteLimit(stored, kPlaylistTextLimit), "videoid=") == id)
            return true;
    }
    return false;
}

// The duplicate check runs only for playlist names; for other names AppendRecord reports the
// problem. The image number is taken and the download runs whether or not the append succeeded,
// and the result returned is the append's alone.
PlaylistResult AddVideoToPlaylist(PlaylistStore& store, SettingsStore& settings,
                                  std::string_view playlist, std::string_view link,
                                  const ImageFetcher& images) {
    if (PlaylistStore::IsPlaylistName(playlist)) {
        std::string content;
        store.ReadListFile(playlist, &content);
        if (PlaylistHoldsVideo(content, link)) return PlaylistResult::AlreadyThere;
    }
    uint32_t number = settings.NextImageNumber();
    const PlaylistResult stored =
        store.AppendRecord(playlist, FormatVideoRecord(link, number), false);

    std::string address = GetLinkField(CutToByteLimit(link, kPlaylistTextLimit), "thumbimg=");
    std::string fileName = std::to_string(number) + ".jpg";
    if (images.downloadToFile && images.downloadToFile(address, fileName) != 0) {
        // Whatever a failed download left is no picture; the row then shows a missing image.
        (void)RemoveFile(SettingsStore::ImagesFolder() + fileName);
    }
    if (images.ensureImage) images.ensureImage("Delete.gif");
    return stored;
}
