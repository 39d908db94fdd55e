// The videos of the content folder, grouped in channels.
//
// Layout of the content folder (made by scripts/make-content.sh):
//   catalog.txt        one video a line: channel id|channel title|video id|video title|seconds
//                      ('#' starts a comment line)
//   videos/<id>.flv    the streams
//   thumbs/<id>.jpg    their thumbnails
//   img/bg.gif, img/Delete.gif, buff.gif
// Without catalog.txt every videos/*.flv is listed in one channel, titled by its id.
// Ids are limited to letters, digits, '-' and '_' so that they are safe in paths and link commands;
// lines with other ids, or whose video file is missing, are skipped.
#pragma once

#include <string>
#include <vector>

struct CatalogVideo {
    std::string id;
    std::string title;
    int seconds = 0;  // 0 when unknown
};

struct CatalogChannel {
    std::string id;
    std::string title;
    std::vector<CatalogVideo> videos;
};

class ContentCatalog {
  public:
    // Reads the catalog of `contentDir`. Returns 0, or -1 when the folder cannot be read.
    int Load(const std::string& contentDir);

    const std::vector<CatalogChannel>& Channels() const { return channels_; }
    const CatalogChannel* FindChannel(const std::string& id) const;
    const CatalogVideo* FindVideo(const std::string& id) const;

    static bool IsValidId(const std::string& id);

  private:
    void AddVideo(const std::string& channelId, const std::string& channelTitle,
                  const CatalogVideo& video);

    std::vector<CatalogChannel> channels_;
};
