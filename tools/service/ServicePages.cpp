/*
 * Builds the demo service's HTML pages and a few short text answers. Every page opens with
 * PageStart and closes with kPageEnd. Every address is base, then kServicePath, then a path. Video
 * rows carry the play and favourite links in the client's own URL schemes, with titles passed
 * through FormEncode or HtmlEscape before they go into links or markup. The playlist heads return
 * only a head and a form, with no body end, and the tuning text is the library defaults with two
 * values overridden.
 */
#include "tools/service/ServicePages.h"

#include <cstdio>

#include "stream/TuningConfig.h"

namespace {

constexpr char kStyle[] =
    "<style type=\"text/css\">"
    "body{background-color:#102030;color:#ffffff;font-family:sans-serif;font-size:small;margin:4px}"
    "a{color:#ffcc33}a.hrefclass{text-decoration:none}"
    ".small{font-size:x-small;color:#c0c0c0}"
    "td{vertical-align:top;padding:2px}"
    "</style>";

// Plain concatenation with no separator added: base, kServicePath and then a path that starts with
// '/'.
std::string ServiceUrl(const std::string& base, const std::string& path) {
    return base + kServicePath + path;
}

std::string ThumbnailUrl(const std::string& base, const CatalogVideo& video) {
    return ServiceUrl(base, "/thumbs/" + video.id + ".jpg");
}

// Minutes are not wrapped into hours: 125 gives "2:05" and 3700 gives "61:40".
std::string Duration(int seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// The caption part of a title must not hold the ':' that separates it from the soft-key word.
std::string Caption(const std::string& text) {
    std::string out;
    for (char c : text) out += (c == ':') ? ' ' : c;
    return out;
}

std::string PageStart(const std::string& base, const std::string& caption,
                      const std::string& softkeyWord) {
    // The title is the caption, then ':' and the soft-key word; Caption runs before HtmlEscape so
    // that the only ':' is the separator.
    return "<html><head><title>" + HtmlEscape(Caption(caption)) + ":" + softkeyWord + "</title>" +
           kStyle + "</head><body background=\"" + ServiceUrl(base, "/img/bg.gif") + "\">";
}

constexpr char kPageEnd[] = "</body></html>";

// "qelofav:" carries the video as fields, each closed by '|'; duration goes last because its
// value runs to the end of the text.
std::string FavouriteLink(const std::string& base, const CatalogVideo& video) {
    std::string link = "qelofav:videoid=" + video.id + "|videoname=" + video.title +
                       "|thumbimg=" + ThumbnailUrl(base, video) + "|provider=Zy-Videos|";
    // A video of zero seconds gets no duration field, so its link ends with the '|' after
    // provider.
    if (video.seconds > 0) link += "duration=" + Duration(video.seconds);
    return link;
}

// The title is form-encoded so that a '|' in it turns into %7C and cannot be read as the separator
// after the id.
std::string PlayLink(const CatalogVideo& video) {
    return "qeloplay:" + video.id + "|" + FormEncode(video.title);
}

std::string VideoRow(const std::string& base, const CatalogVideo& video) {
    // The play link is escaped once and used for both the picture's anchor and the title's anchor.
    std::string play = HtmlEscape(PlayLink(video));
    // The picture names the video: a screen reader speaks the link by it.
    std::string row = "<tr><td width=84><a href=\"" + play + "\"><img src=\"" +
                      ThumbnailUrl(base, video) + "\" alt=\"" + HtmlEscape(video.title) +
                      "\" width=80 height=60 border=0></a></td><td><a href=\"" + play +
                      "\" class=hrefclass><b>" + HtmlEscape(video.title) + "</b></a><br>";
    if (video.seconds > 0) row += "<span class=small>" + Duration(video.seconds) + "</span><br>";
    row += "<a href=\"" + HtmlEscape(FavouriteLink(base, video)) +
           "\" class=small>Add to myFavs</a></td></tr>";
    return row;
}

std::string ChannelLink(const std::string& base, const CatalogChannel& channel) {
    return "<a href=\"" + ServiceUrl(base, "/channel.php?id=" + channel.id) +
           "\" class=hrefclass>" + HtmlEscape(channel.title) + "</a>";
}

}  // namespace

// Keeps only ASCII letters and digits and turns a space into '+'; every other byte, including each
// byte of UTF-8, becomes %XX in upper-case hex. "A b&" gives "A+b%26".
std::string FormEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            out += c;
        } else if (u == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string HomePage(const std::string& base, const ContentCatalog& catalog, bool live) {
    std::string page = PageStart(base, "Zy", "Channels");
    page += "<p><b>Welcome to Zy videos</b></p><p>Featured videos:</p><table width=100%>";
    // The live row is built from a CatalogVideo with only its id and title set, so its play link
    // has the same form as a file's; it shows no thumbnail.
    if (live) {
        CatalogVideo stream;
        stream.id = kLiveVideoId;
        stream.title = kLiveTitle;
        const std::string play = HtmlEscape(PlayLink(stream));
        page += "<tr><td width=84></td><td><a href=\"" + play +
                "\" class=hrefclass><b>Live</b></a><br><span class=small>" +
                HtmlEscape(kLiveTitle) + ", around the clock</span></td></tr>";
    }
    for (const CatalogChannel& channel : catalog.Channels()) {
        // The home page shows each channel's first video, while VBoxPage shows its last; channels
        // without videos are left out.
        if (!channel.videos.empty()) page += VideoRow(base, channel.videos.front());
    }
    page += "</table><p><a href=\"" + ServiceUrl(base, "/GetNewChannels.php") +
            "\" class=hrefclass>All channels</a> | <a href=\"" + ServiceUrl(base, "/help.html") +
            "\" class=hrefclass>Help</a></p>";
    return page + kPageEnd;
}

std::string ChannelsPage(const std::string& base, const ContentCatalog& catalog) {
    std::string page = PageStart(base, "Channels", "Back");
    page += "<table width=100%>";
    for (const CatalogChannel& channel : catalog.Channels()) {
        page += "<tr><td>" + ChannelLink(base, channel) + "</td><td class=small>" +
                std::to_string(channel.videos.size()) + " Videos</td></tr>";
    }
    page += "</table>";
    return page + kPageEnd;
}

std::string ChannelPage(const std::string& base, const ContentCatalog& catalog,
                        const std::string& channelId) {
    const CatalogChannel* channel = catalog.FindChannel(channelId);
    // An unknown id gives an empty string, which the caller has to treat as not found.
    if (channel == nullptr) return std::string();
    std::string page = PageStart(base, channel->title, "Back");
    page += "<p><b>" + HtmlEscape(channel->title) + "</b></p><table width=100%>";
    for (const CatalogVideo& video : channel->videos) page += VideoRow(base, video);
    page += "</table>";
    return page + kPageEnd;
}

std::string HelpPage(const std::string& base) {
    std::string page = PageStart(base, "Help", "Back");
    // The update link puts the qelokill: scheme in front of the download page's address, and the
    // whole href is HTML-escaped.
    page +=
        "<p><b>Help</b></p>"
        "<p>Pick a video to watch it while it downloads. Pause and Stop are on the soft keys; "
        "the volume keys change the volume.</p>"
        "<p><b>Keys</b></p><table>"
        "<tr><td>F1, F2</td><td>the left and the right soft key</td></tr>"
        "<tr><td>Space</td><td>pause and resume the video</td></tr>"
        "<tr><td>F, or a double-click on the video</td><td>full screen on and off</td></tr>"
        "<tr><td>Escape</td><td>leave full screen; on a page, go back</td></tr>"
        "<tr><td>Up and down arrows</td><td>louder and softer while a video plays; "
        "scroll on a page</td></tr>"
        "<tr><td>Tab</td><td>the next link or button</td></tr>"
        "</table>"
        "<p>Add to myFavs keeps a video in a playlist on this device. Open your playlists "
        "with Menu, myFavs.</p>"
        "<p>Channels lists every channel of the service.</p>"
        "<p><a href=\"" +
        HtmlEscape("qelokill:" + ServiceUrl(base, "/download.html")) +
        "\" class=hrefclass>Get the latest version</a> (closes the player)</p>";
    return page + kPageEnd;
}

std::string DownloadPage(const std::string& base) {
    std::string page = PageStart(base, "Download", "Back");
    page +=
        "<p><b>Get the latest QeloZy</b></p>"
        "<p>QeloZy is built from its source on a Debian machine:</p>"
        "<ol>"
        "<li>Install the build tools and libraries: <code>bash scripts/setup.sh</code></li>"
        "<li>Build and install: <code>cmake -S . -B build -G Ninja "
        "-DCMAKE_BUILD_TYPE=Release &amp;&amp; cmake --build build &amp;&amp; "
        "sudo cmake --install build</code></li>"
        "<li>Start <code>QeloZy</code> from the applications menu or a terminal; "
        "<code>QeloZy --version</code> tells which version is installed.</li>"
        "</ol>"
        "<p>Your playlists and settings stay where they are: a new version reads them as they "
        "are.</p>"
        "<p><a href=\"" +
        ServiceUrl(base, "/GetHomePage.php") + "\" class=hrefclass>Home</a></p>";
    return page + kPageEnd;
}

std::string VBoxPage(const std::string& base, const ContentCatalog& catalog) {
    std::string page = PageStart(base, "VBox", "Back");
    page += "<p><b>VBox</b>: the newest video of every channel.</p><table width=100%>";
    for (const CatalogChannel& channel : catalog.Channels()) {
        if (!channel.videos.empty()) page += VideoRow(base, channel.videos.back());
    }
    page += "</table>";
    return page + kPageEnd;
}

namespace {

constexpr char kPlaylistStyles[] =
    "body{background-color:#102030;color:#ffffff;font-family:sans-serif;font-size:small;margin:4px}"
    ".hrefclass{color:#ffcc33;text-decoration:none}"
    ".rowclass{background-color:#1c3048}"
    ".col1class{text-align:left;vertical-align:middle;padding:2px}"
    ".col2class{text-align:left;vertical-align:middle;padding:2px}"
    ".col3class{text-align:right;vertical-align:middle;padding:2px}"
    ".col4class{text-align:right;vertical-align:middle;font-size:x-small;padding:2px}"
    ".imgclass{border:0;vertical-align:middle}"
    ".verysmall{font-size:x-small;color:#ffcc33}"
    ".createclass{margin:2px 0 6px 0}";

constexpr char kCreateButton[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='20'>"
    "<rect width='64' height='20' rx='4' fill='#ffcc33'/>"
    "<text x='32' y='14' font-family='sans-serif' font-size='12' text-anchor='middle' "
    "fill='#102030'>Create</text></svg>";

}  // namespace

std::string PlaylistPageHead() {
    // The create button is an image, as on the service's other forms; it is inline because the
    // client shows this text in a page of its own, where no service address resolves.
    static const char kHex[] = "0123456789ABCDEF";
    // Percent-encodes the SVG into a data URI using FormEncode's letters-and-digits rule, except
    // that a space becomes %20 rather than '+'. The URI is then HTML-escaped for the src
    // attribute.
    std::string button = "data:image/svg+xml,";
    for (char c : std::string(kCreateButton)) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            button += c;
        } else {
            button += '%';
            button += kHex[u >> 4];
            button += kHex[u & 15];
        }
    }
    // The form's action and the modify link are relative names with no service address in front of
    // them.
    return std::string("<html><head><style type=\"text/css\">") + kPlaylistStyles +
           "</style></head>"
           "<form name=\"create\" action=\"favlistcreate\" method=\"GET\" class=\"createclass\">"
           "New playlist: <input type=\"text\" name=\"newname\" size=\"12\" "
           "aria-label=\"New playlist name\"> <input type=\"image\" src=\"" +
           HtmlEscape(button) +
           "\" alt=\"Create\" width=\"64\" height=\"20\" style=\"vertical-align:middle\">"
           "</form><p class=\"verysmall\"><a href=\"favlistmodify\" class=\"hrefclass\">"
           "Rename or delete playlists</a></p>";
}

std::string PlaylistCssHead() {
    // The same styles as PlaylistPageHead plus collapsed table borders, with no form.
    return std::string("<html><head><style type=\"text/css\">") + kPlaylistStyles +
           "table{border-collapse:collapse}</style></head>";
}

// The id is put into the path as it is, without encoding.
std::string StreamLocation(const std::string& base, const std::string& videoId) {
    return ServiceUrl(base, "/videos/" + videoId + ".flv");
}

std::string LiveStreamLocation(const std::string& base) {
    return ServiceUrl(base, kLiveStreamPath);
}

std::string DefaultTuningFile() {
    // Every frame drawn is the default already; the file still says so for older clients.
    TuningConfig values = TuningDefaults();
    values.SKIP_NO_OF_FRAMES = 1;
    // After the preload the download is paced at one read per INTERNET_READ_SLEEP ms: 1 KB reads
    // give 100 KB/s, barely above a video's own rate, so the queue fills slowly at the start and
    // after a rebuffering. 16 KB reads (1.6 MB/s) keep the pacing and leave a desktop's line room.
    values.INTERNET_BUFFER_READ_SIZE = 16384;
    return FormatTuningText(values);
}

// The index answer is base followed by CRLF, and nothing else.
std::string ServerIndex(const std::string& base) { return base + "\r\n"; }
