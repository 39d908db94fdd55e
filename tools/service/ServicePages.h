// The answers of the demo service: HTML pages with link commands and titles the client acts on,
// the stream location, the tuning file, the server index and the playlist page heads.
//
// `base` is the scheme and authority the client reached us at ("http://127.0.0.1:8380"); every
// address in a page is absolute so that it stays right when the client stores it (thumbnails,
// favourites) or writes the text into a local page (playlist heads).
#pragma once

#include <string>

#include "base/TextEscapes.h"
#include "tools/service/ContentCatalog.h"

// Every page path lives below this service path.
inline constexpr const char kServicePath[] = "/qelomedia3.0";

// Page titles are "caption:Back" or "caption:Channels": the client takes the text before the
// first ':' as its window caption and picks its soft keys by the word that follows.
// `live`: the home page offers the live stream first.
std::string HomePage(const std::string& base, const ContentCatalog& catalog, bool live = false);
std::string ChannelsPage(const std::string& base, const ContentCatalog& catalog);
// Returns an empty string for an unknown channel.
std::string ChannelPage(const std::string& base, const ContentCatalog& catalog,
                        const std::string& channelId);
// The keys, the playlists, and a "qelokill:" link to the download page.
std::string HelpPage(const std::string& base);
// How to install the latest version (where the client sends a user whose version is too old).
std::string DownloadPage(const std::string& base);
std::string VBoxPage(const std::string& base, const ContentCatalog& catalog);

// Starts of the locally built playlist pages: no zero byte, no body or closing tags, and the style
// classes the playlist rows use (hrefclass, rowclass, col1class to col4class, imgclass,
// verysmall). The playlists page's start also holds the form that creates a playlist
// ("favlistcreate" with "newname" and an image button) and the "favlistmodify" link to the rename
// view; the playlist page's start holds the styles only.
std::string PlaylistPageHead();
std::string PlaylistCssHead();

// The stream location of a video: an absolute "http://" address on this service, no line end.
std::string StreamLocation(const std::string& base, const std::string& videoId);

// The live stream: the video id its play link names (it goes before a catalog video of that id),
// the title it plays under (the link itself says "Live"), its path below the service path, and its
// stream location.
inline constexpr const char kLiveVideoId[] = "live";
inline constexpr const char kLiveTitle[] = "Zy TV";
inline constexpr const char kLiveStreamPath[] = "/live/stream.flv";
std::string LiveStreamLocation(const std::string& base);

// config.db text for this platform, "KEY;VALUE;" lines ending in CR LF: every tuning value at its
// default except SKIP_NO_OF_FRAMES 1 (every frame drawn).
std::string DefaultTuningFile();

// The server list: this service's base address on one line.
std::string ServerIndex(const std::string& base);

// Form encoding as the client's decoder expects: letters and digits kept, blank as '+',
// everything else as %XX.
std::string FormEncode(const std::string& text);
