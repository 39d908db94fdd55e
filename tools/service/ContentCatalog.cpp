/*
 * Loads the playable videos of a content folder into channels, from catalog.txt when it opens,
 * otherwise from the .flv files in videos/. Both paths check ids and that the video file exists,
 * then pass each entry to AddVideo, which appends to a matching channel or opens a new one.
 * Lookups scan channels_ linearly and return pointers into it, which a later Load invalidates.
 */
#include "tools/service/ContentCatalog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

constexpr size_t kMaxIdLength = 64;
constexpr size_t kMaxTitleLength = 200;

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t bar = line.find('|', start);
        // A line with no '|' gives one field; "a||b" gives three with an empty middle one.
        fields.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return fields;
}

// Titles end up inside link commands where '|' and control characters would break the fields.
std::string CleanTitle(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Drops bytes below 0x20, DEL and '|', and stops after kMaxTitleLength kept bytes.
        if (static_cast<unsigned char>(c) < 0x20 || c == '|' || c == 0x7f) continue;
        out += c;
        if (out.size() >= kMaxTitleLength) break;
    }
    return out;
}

}  // namespace

bool ContentCatalog::IsValidId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

void ContentCatalog::AddVideo(const std::string& channelId, const std::string& channelTitle,
                              const CatalogVideo& video) {
    // A video id is listed once across all channels; a later line with the same id is ignored,
    // even under another channel.
    if (FindVideo(video.id) != nullptr) return;
    for (CatalogChannel& channel : channels_) {
        if (channel.id == channelId) {
            // A channel keeps the title from its first line; titles on later lines are not used.
            channel.videos.push_back(video);
            return;
        }
    }
    channels_.push_back(CatalogChannel{channelId, channelTitle, {video}});
}

int ContentCatalog::Load(const std::string& contentDir) {
    // Cleared first, so a failed load leaves no entries from an earlier one.
    channels_.clear();
    struct stat st {};
    if (stat(contentDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;

    std::ifstream catalog(contentDir + "/catalog.txt");
    // An opened catalog alone decides the list: an empty one gives no channels, with no fallback
    // to the folder scan.
    if (catalog) {
        std::string line;
        while (std::getline(catalog, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> f = SplitFields(line);
            // Lines with fewer than four fields or an invalid channel or video id are skipped;
            // fields past the fifth are ignored.
            if (f.size() < 4 || !IsValidId(f[0]) || !IsValidId(f[2])) continue;
            if (!IsRegularFile(contentDir + "/videos/" + f[2] + ".flv")) continue;
            CatalogVideo video{f[2], CleanTitle(f[3]), 0};
            if (video.title.empty()) video.title = video.id;
            // atoi gives 0 for text that is not a number, and negatives become 0, the unknown
            // value.
            if (f.size() >= 5) video.seconds = std::max(0, std::atoi(f[4].c_str()));
            std::string channelTitle = CleanTitle(f[1]);
            AddVideo(f[0], channelTitle.empty() ? f[0] : channelTitle, video);
        }
        return 0;
    }

    DIR* dir = opendir((contentDir + "/videos").c_str());
    // A missing videos folder still returns 0, with an empty catalog.
    if (dir == nullptr) return 0;
    std::vector<std::string> ids;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // A name needs something before ".flv", so ".flv" alone is skipped.
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".flv") != 0) continue;
        std::string id = name.substr(0, name.size() - 4);
        if (IsValidId(id) && IsRegularFile(contentDir + "/videos/" + name)) ids.push_back(id);
    }
    closedir(dir);
    // Sorted by id so the order does not depend on readdir.
    std::sort(ids.begin(), ids.end());
    for (const std::string& id : ids) AddVideo("videos", "Videos", CatalogVideo{id, id, 0});
    return 0;
}

const CatalogChannel* ContentCatalog::FindChannel(const std::string& id) const {
    for (const CatalogChannel& channel : channels_) {
        if (channel.id == id) return &channel;
    }
    return nullptr;
}

const CatalogVideo* ContentCatalog::FindVideo(const std::string& id) const {
    for (const CatalogChannel& channel : channels_) {
        for (const CatalogVideo& video : channel.videos) {
            if (video.id == id) return &video;
        }
    }
    return nullptr;
}
