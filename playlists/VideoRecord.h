// Video links and records. A video link is 8-bit text of fields "key=value|" ("videoid=",
// "videoname=", "thumbimg=", "provider=", "duration=", in any order); a video record in a playlist
// file is the link, "##@@", the thumbnail number in decimal, and "$#$#". The thumbnail is stored in
// the images folder as "<number>.jpg".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "playlists/PlaylistResult.h"

class PlaylistStore;
class SettingsStore;

// The value of the first occurrence of `key` in `text` (a plain text search: an occurrence inside
// another field's value counts): up to the next '|' (empty when none follows), or for "duration="
// up to the end of the text. Empty when the key does not occur. The text ends at a zero byte.
std::string GetLinkField(std::string_view text, std::string_view key);

// The record stored for a link and its thumbnail number: link + "##@@" + number + "$#$#".
std::string FormatVideoRecord(std::string_view link, uint32_t number);

// True when a record of `content` (a playlist file's text) is for the video of `link`: its
// "videoid=" field is the link's (both taken from the first 1,023 bytes, and not empty), or, for
// links without one, its link is the same text.
bool PlaylistHoldsVideo(std::string_view content, std::string_view link);

// How the pictures of a video reach the images folder; supplied by the page downloader.
struct ImageFetcher {
    // Downloads `address` into the images folder as `fileName`, replacing any file there; 0 on
    // success. Called even for an empty address (a link without thumbnail).
    std::function<int(const std::string& address, const std::string& fileName)> downloadToFile;
    // Makes sure the named fixed picture ("Delete.gif") is in the images folder.
    std::function<void(const std::string& imageName)> ensureImage;
};

// Stores the video in the playlist and fetches its thumbnail. A video the playlist holds already is
// AlreadyThere: nothing is added, fetched or used up. Otherwise: takes the next thumbnail number
// (which is used up in any case), appends the record (refused for names that are not playlists),
// downloads the "thumbimg=" address (found in the link's first 1,023 bytes) as "<number>.jpg" and
// makes sure "Delete.gif" is present, the record refused or not. A failed download leaves no image
// file. Empty functions of `images` are skipped. Returns what became of the record.
PlaylistResult AddVideoToPlaylist(PlaylistStore& store, SettingsStore& settings,
                                  std::string_view playlist, std::string_view link,
                                  const ImageFetcher& images);
