// The demo service against what the client relies on: pages with link commands and titles, the
// stream resolver, the tuning file, the server index, playlist heads, images and videos, and that
// nothing outside the content folder is served.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "service/ServiceHarness.h"
#include "support/RandomBytes.h"

namespace {

// One catalog entry as the pages should show it: the id, the decoded title and the channel id.
struct Video {
    std::string id, title, channel;
};

// What the fixture's catalog lists (the lines it also holds with a bad id or a missing file are
// not among them).
const std::vector<Video> kVideos = {
    {"clip1", "First Clip: The Start", "news"},
    {"clip2", "Second & Third", "news"},
    {"clip3", "Goal", "sports"},
};

// Replaces one kind of entity at a time, always searching again from the start. "&amp;" comes
// last, so "&amp;lt;" ends as "&lt;" rather than "<", because the "&lt;" pass has already run.
std::string HtmlUnescape(std::string text) {
    const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities) {
        for (size_t at; (at = text.find(entity)) != std::string::npos;) {
            text.replace(at, std::strlen(entity), plain);
        }
    }
    return text;
}

// The client's decoding of form-encoded titles: '+' is a blank, %XX a byte.
std::string FormDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Collects every href value in document order, entity-unescaped, so that link commands are
// compared in the form the client reads them.
std::vector<std::string> Links(const std::string& html) {
    std::vector<std::string> links;
    static const std::regex kHref("href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), kHref);
         it != std::sregex_iterator(); ++it) {
        links.push_back(HtmlUnescape((*it)[1].str()));
    }
    return links;
}

std::string Title(const std::string& html) {
    std::smatch m;
    static const std::regex kTitle("<title>([^<]*)</title>");
    return std::regex_search(html, m, kTitle) ? HtmlUnescape(m[1].str()) : std::string("<none>");
}

// The client's field reading: the value runs from the key to the next '|'; "" when either is
// missing.
std::string Field(const std::string& link, const std::string& key) {
    size_t at = link.find(key);
    if (at == std::string::npos) return std::string();
    // The search for '|' starts after the key. For example,
    // "qelofav:videoid=clip1|videoname=Goal|" with the key "videoid=" gives "clip1".
    size_t end = link.find('|', at + key.size());
    return end == std::string::npos ? std::string()
                                    : link.substr(at + key.size(), end - at - key.size());
}

// Starts one service for the whole suite over a folder built once. The catalog has three valid
// lines, one line whose id climbs out of the folder and one whose file is missing. The folder also
// holds fake videos, thumbnails and GIFs, plus hidden, outside and symlinked files for the path
// tests.
class ServiceContract : public ::testing::Test {
  protected:
    // The members are static because gtest calls this once per suite. Every test therefore shares
    // one service process and its log, including earlier tests' requests.
    static void SetUpTestSuite() {
        root_ = new TempDir();
        content_ = root_->Path() + "/content";
        WriteFile(content_ + "/catalog.txt",
                  "# channel id|channel title|video id|video title|seconds\n"
                  "news|Daily News|clip1|First Clip: The Start|20\n"
                  "news|Daily News|clip2|Second & Third|0\r\n"
                  "sports|Sports: Now|clip3|Goal|5\n"
                  "sports|Sports: Now|../clip1|Escape|5\n"
                  "sports|Sports: Now|gone|Missing File|5\n");
        WriteFile(content_ + "/videos/clip1.flv", FakeFlv(RandomBytes<std::string>(300000, 1)));
        // clip2 is 5 header bytes plus 1000 random bytes, 1005 in all. The logging test expects
        // exactly that byte count.
        WriteFile(content_ + "/videos/clip2.flv", FakeFlv(RandomBytes<std::string>(1000, 2)));
        WriteFile(content_ + "/videos/clip3.flv", FakeFlv(RandomBytes<std::string>(70000, 3)));
        for (const Video& v : kVideos) {
            WriteFile(content_ + "/thumbs/" + v.id + ".jpg",
                      "\xFF\xD8\xFF\xE0" + RandomBytes<std::string>(900, 7) + v.id);
        }
        WriteFile(content_ + "/img/bg.gif", "GIF89a-bg" + RandomBytes<std::string>(64, 4));
        WriteFile(content_ + "/img/Delete.gif", "GIF89a-delete" + RandomBytes<std::string>(64, 5));
        WriteFile(content_ + "/buff.gif", "GIF89a-buff" + RandomBytes<std::string>(64, 6));
        // These are bait files for the containment test: a dot-file, a secret file outside the
        // content folder, a symlink to that file and a symlinked folder pointing outside.
        WriteFile(content_ + "/.hidden.gif", "hidden");
        WriteFile(root_->Path() + "/secret.gif", "SECRET");
        std::filesystem::create_symlink(root_->Path() + "/secret.gif", content_ + "/leak.gif");
        std::filesystem::create_directory_symlink(root_->Path(), content_ + "/img/up");

        service_ = new ServiceProcess();
        ASSERT_TRUE(service_->Start({"--port", "0", "--content", content_})) << service_->Output();
    }
    static void TearDownTestSuite() {
        // The service is killed before its content folder is deleted.
        delete service_;
        delete root_;
    }

    static int Port() { return service_->Port(); }
    static std::string Base() { return "http://127.0.0.1:" + std::to_string(Port()); }
    static HttpAnswer Get(const std::string& target) { return HttpGet(Port(), target); }

    static TempDir* root_;
    static std::string content_;
    static ServiceProcess* service_;
};

TempDir* ServiceContract::root_ = nullptr;
std::string ServiceContract::content_;
ServiceProcess* ServiceContract::service_ = nullptr;

// The query mixes a '+' blank and a %20 blank, an encoded '_' and an empty pnnumber, so the home
// page must accept all of them.
constexpr char kHomeQuery[] =
    "?platform=Linux&oeminfo=Some+Box%20X&appregkey=1234%5F5678&pnnumber=&version=3";

TEST_F(ServiceContract, PagesAnswerHtmlWithCaptionColonSoftkeyTitles) {
    // Titles have the form "caption:softkey", with the softkey after the last colon.
    struct Case {
        std::string target, title;
    };
    const Case cases[] = {
        {std::string("/qelomedia3.0/GetHomePage.php") + kHomeQuery, "Zy:Channels"},
        // Unknown parameters and no query at all are both fine.
        {std::string("/qelomedia3.0/GetHomePage.php") + kHomeQuery + "&extra=1&x", "Zy:Channels"},
        {"/qelomedia3.0/GetHomePage.php", "Zy:Channels"},
        {"/qelomedia3.0/GetNewChannels.php", "Channels:Back"},
        {"/qelomedia3.0/channel.php?id=news", "Daily News:Back"},
        // A colon inside the channel's name would cut the caption short, so it is dropped.
        {"/qelomedia3.0/channel.php?id=sports", "Sports  Now:Back"},
        {"/qelomedia3.0/help.html", "Help:Back"},
        {"/qelomedia3.0/download.html", "Download:Back"},
        {"/qelomedia3.0/vbox.php?platform=Linux&oeminfo=&appregkey=1&phone=+4912&version=3",
         "VBox:Back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer answer = Get(c.target);
        ASSERT_EQ(answer.status, 200);
        // rfind at position 0 is a prefix test, so a charset parameter after "text/html" still
        // passes.
        EXPECT_EQ(answer.Header("Content-Type").rfind("text/html", 0), 0u);
        EXPECT_EQ(Title(answer.body), c.title);
        EXPECT_NE(answer.body.find("</html>"), std::string::npos);
        // The body must not contain a NUL byte anywhere.
        EXPECT_EQ(answer.body.find('\0'), std::string::npos);
    }
    // An unknown channel gets 404, and a known page outside the /qelomedia3.0 prefix also gets
    // 404.
    EXPECT_EQ(Get("/qelomedia3.0/channel.php?id=nothing").status, 404);
    EXPECT_EQ(Get("/GetHomePage.php").status, 404) << "pages live under the service path only";
}

// Every video link of a page: "qeloplay:" + id + "|" + form-encoded title, and a "qelofav:" link
// whose videoid=, videoname= and thumbimg= fields describe the same video.
void CheckVideoLinks(const std::string& contentDir, const std::string& html,
                     const std::set<std::string>& expectedIds) {
    std::set<std::string> playIds, favouriteIds;
    for (const std::string& link : Links(html)) {
        if (link.rfind("qeloplay:", 0) == 0) {
            // 9 is the length of "qeloplay:".
            std::string payload = link.substr(9);
            size_t bar = payload.find('|');
            // An ASSERT failure here returns from this helper only; the calling test goes on.
            ASSERT_NE(bar, std::string::npos) << link;
            std::string id = payload.substr(0, bar);
            auto video = std::find_if(kVideos.begin(), kVideos.end(),
                                      [&](const Video& v) { return v.id == id; });
            ASSERT_NE(video, kVideos.end()) << link;
            // Play-link titles are form-encoded, so "Second & Third" must decode back exactly.
            EXPECT_EQ(FormDecode(payload.substr(bar + 1)), video->title) << link;
            playIds.insert(id);
        } else if (link.rfind("qelofav:", 0) == 0) {
            std::string id = Field(link, "videoid=");
            auto video = std::find_if(kVideos.begin(), kVideos.end(),
                                      [&](const Video& v) { return v.id == id; });
            ASSERT_NE(video, kVideos.end()) << link;
            // The favourite's videoname is compared as it stands, with no form decoding.
            EXPECT_EQ(Field(link, "videoname="), video->title) << link;
            // thumbimg must be an absolute loopback address; anything else makes HttpGetUrl return
            // status -1.
            HttpAnswer thumb = HttpGetUrl(Field(link, "thumbimg="));
            EXPECT_EQ(thumb.status, 200) << link;
            EXPECT_EQ(thumb.Header("Content-Type"), "image/jpeg");
            EXPECT_EQ(thumb.body, ReadFile(contentDir + "/thumbs/" + id + ".jpg"));
            favouriteIds.insert(id);
        }
    }
    // Both sets must equal the expected ids, so every listed video needs a play link and a
    // favourite link, and no other video may appear.
    EXPECT_EQ(playIds, expectedIds);
    EXPECT_EQ(favouriteIds, expectedIds);
}

// The home page must list clip1 and clip3, the first videos of news and sports.
TEST_F(ServiceContract, VideoListsCarryPlayAndFavouriteLinks) {
    // Home: the first video of each channel; channel pages: all of theirs.
    CheckVideoLinks(content_, Get(std::string("/qelomedia3.0/GetHomePage.php") + kHomeQuery).body,
                    {"clip1", "clip3"});
    std::map<std::string, std::set<std::string>> byChannel;
    for (const Video& v : kVideos) byChannel[v.channel].insert(v.id);

    std::set<std::string> channelsSeen;
    for (const std::string& link : Links(Get("/qelomedia3.0/GetNewChannels.php").body)) {
        std::smatch m;
        static const std::regex kChannel(
            R"(http://127\.0\.0\.1:\d+/qelomedia3\.0/channel\.php\?id=(\w+))");
        // Only absolute loopback channel.php addresses count; every other link on the list is
        // skipped.
        if (!std::regex_match(link, m, kChannel)) continue;
        SCOPED_TRACE(link);
        channelsSeen.insert(m[1].str());
        // operator[] gives an empty set for a channel that is not in kVideos, so an unexpected
        // channel must show no video links.
        CheckVideoLinks(content_, HttpGetUrl(link).body, byChannel[m[1].str()]);
    }
    EXPECT_EQ(channelsSeen, (std::set<std::string>{"news", "sports"}));
}

TEST_F(ServiceContract, ThumbnailsNameTheirVideo) {
    // A thumbnail is a link of its own: without a text alternative a screen reader has nothing
    // to say for it.
    std::map<std::string, std::string> titles;
    for (const Video& v : kVideos) titles[v.id] = v.title;
    // Group 2 captures the rest of the img tag, so alt is searched only inside that tag.
    static const std::regex kThumbnail("<img src=\"[^\"]*/thumbs/(\\w+)\\.jpg\"([^>]*)>");
    static const std::regex kAlt("alt=\"([^\"]*)\"");
    std::set<std::string> seen;
    for (const std::string& page : {std::string("/qelomedia3.0/GetHomePage.php") + kHomeQuery,
                                    std::string("/qelomedia3.0/channel.php?id=news"),
                                    std::string("/qelomedia3.0/vbox.php")}) {
        const std::string html = Get(page).body;
        for (auto it = std::sregex_iterator(html.begin(), html.end(), kThumbnail);
             it != std::sregex_iterator(); ++it) {
            const std::string id = (*it)[1].str(), rest = (*it)[2].str();
            std::smatch alt;
            ASSERT_TRUE(std::regex_search(rest, alt, kAlt)) << page << " " << id;
            // An id not in kVideos looks up "" and fails unless the alt text is empty.
            EXPECT_EQ(HtmlUnescape(alt[1].str()), titles[id]) << page;
            seen.insert(id);
        }
    }
    // Across the three pages, every clip must have appeared at least once.
    EXPECT_EQ(seen, (std::set<std::string>{"clip1", "clip2", "clip3"}));
}

TEST_F(ServiceContract, HelpNamesTheKeysAndSendsUpdatesToTheDownloadPage) {
    const std::string help = Get("/qelomedia3.0/help.html").body;
    for (const char* key : {"F1", "F2", "Space", "F,", "double-click", "Escape", "arrows"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
    // Updates are offered through a qelokill: link whose target is the download page's absolute
    // address.
    EXPECT_NE(help.find("href=\"qelokill:" + Base() + "/qelomedia3.0/download.html\""),
              std::string::npos);
    const std::string download = Get("/qelomedia3.0/download.html").body;
    EXPECT_NE(download.find("cmake --install"), std::string::npos);
}

TEST_F(ServiceContract, ThumbnailAddressesServeTheThumbnailFiles) {
    for (const Video& v : kVideos) {
        HttpAnswer answer = Get("/qelomedia3.0/thumbs/" + v.id + ".jpg");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, ReadFile(content_ + "/thumbs/" + v.id + ".jpg"));
    }
}

TEST_F(ServiceContract, ResolverAnswersAnAddressThatServesTheWholeFlv) {
    for (const Video& v : kVideos) {
        SCOPED_TRACE(v.id);
        HttpAnswer answer = Get("/qelomedia3.0/getflvpath.php?link=" + v.id);
        ASSERT_EQ(answer.status, 200);
        // Taken byte for byte as the stream location: nothing but the address.
        EXPECT_EQ(answer.body, Base() + "/qelomedia3.0/videos/" + v.id + ".flv");

        HttpAnswer video = HttpGetUrl(answer.body);
        std::string file = ReadFile(content_ + "/videos/" + v.id + ".flv");
        ASSERT_EQ(video.status, 200);
        // The size must match the file, and there must be no Location header: the file itself is
        // served, not a redirect.
        EXPECT_EQ(video.Header("Content-Length"), std::to_string(file.size()));
        EXPECT_EQ(video.Header("Location"), "");
        // EXPECT_TRUE is used so that a failure does not print both binary bodies, which can be up
        // to 300 KB.
        EXPECT_TRUE(video.body == file) << "body differs from the file";
    }
}

TEST_F(ServiceContract, ResolverUsesTheAddressTheClientReachedUsAt) {
    std::string target = "/qelomedia3.0/getflvpath.php?link=clip2";
    std::string port = std::to_string(Port());
    // The socket transport names the host without a port; the answer must still reach us.
    EXPECT_EQ(HttpGet(Port(), target, "127.0.0.1").body,
              "http://127.0.0.1:" + port + "/qelomedia3.0/videos/clip2.flv");
    EXPECT_EQ(HttpGet(Port(), target, "localhost:" + port).body,
              "http://localhost:" + port + "/qelomedia3.0/videos/clip2.flv");
    // A Host header that is not a host name is not echoed.
    EXPECT_EQ(HttpGet(Port(), target, "evil.example/<script>").body,
              "http://127.0.0.1:" + port + "/qelomedia3.0/videos/clip2.flv");
}

TEST_F(ServiceContract, ResolverGivesAnEmptyFailureForUnknownLinks) {
    // The links cover an empty link, the catalog line whose file is missing, an unknown id, the
    // climbing id, a file name instead of an id and an encoded NUL. Each one must give 404 with an
    // empty body.
    for (const char* link : {"", "gone", "nothing", "../clip1", "clip1.flv", "clip1%00"}) {
        SCOPED_TRACE(link);
        HttpAnswer answer = Get(std::string("/qelomedia3.0/getflvpath.php?link=") + link);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body, "");
    }
}

TEST_F(ServiceContract, VideoHeadFitsTheSocketTransportsSingleReceive) {
    // The request exactly as the socket transport sends it, and one receive of at most 1,023 bytes.
    std::string request =
        "GET /qelomedia3.0/videos/clip1.flv HTTP/1.1\r\nAccept: image/gif, image/x-xbitmap, "
        "image/jpeg, image/pjpeg, application/x-ms-application, application/vnd.ms-xpsdocument, "
        "application/xaml+xml, application/x-ms-xbap, application/x-shockwave-flash, "
        "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n"
        "Accept-Language: en-us\r\nUA-CPU: x86\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/4.0 "
        "(compatible; MSIE 7.0; Windows NT 6.0; SLCC1; .NET CLR 2.0.50727; Media Center PC 5.0; "
        ".NET CLR 3.0.04506; .NET CLR 3.5.20404)\r\nConnection: Keep-Alive\r\n\r\n";
    int fd = ConnectLoopback(Port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    // The pause gives the server time to write its head before the single recv, so one receive can
    // see everything it sent by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The buffer matches the stated 1,023-byte limit of one client receive.
    char buffer[1023];
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    close(fd);
    ASSERT_GT(n, 0);
    std::string first(buffer, static_cast<size_t>(n));
    EXPECT_EQ(first.rfind("HTTP/1.1 200", 0), 0u);
    // The whole head, up to and including the empty line, must arrive in this first receive.
    EXPECT_NE(first.find("\r\n\r\n"), std::string::npos) << "head split over receives";
    std::string size = std::to_string(ReadFile(content_ + "/videos/clip1.flv").size());
    EXPECT_NE(first.find("Content-Length: " + size + "\r\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("Location: "), std::string::npos);
}

TEST_F(ServiceContract, ConfigIsADefaultTuningFile) {
    HttpAnswer answer =
        Get("/qelomedia3.0/config.php?platform=Linux&oeminfo=&appregkey=1&version=3");
    ASSERT_EQ(answer.status, 200);
    const std::map<std::string, int> kDefaults = {
        {"LOOP_TCP_NO_OF_TIMES", 3},
        {"USE_TCP_BASED", 1},
        {"MAINFRAME_THREAD_PRIORITY", 2},
        {"PLAYER_THREAD_SLEEP_TIME", 0},
        {"ENABLE_TIMEOUT_OPTION", 0},
        {"CONNECTION_OPEN_TIMEOUT", 5000},
        {"CONNECTION_SEND_TIMEOUT", 5000},
        {"CONNECTION_READ_TIMEOUT", 5000},
        {"ENABLE_SKIP_BLITTING_FRAMES", 0},
        {"SKIP_NO_OF_FRAMES", 1},  // this platform draws every frame
        {"TRIGGER_INTERNET_READ_THREAD", 3},
        {"INTERNET_BUFFER_READ_SIZE", 16384},  // a desktop's line
        {"INTERNET_READ_SLEEP", 10},
        {"INTERNET_READ_EVENT", 0},
        {"INITIAL_PRELOAD", 512000},
        {"PLAYER_BUFFER_SIZE", 5120000},
        {"INTERNET_PRIORITY", 1},
        {"PLAYER_PRIORITY", 0},
    };
    // "KEY;VALUE;" lines, each ended by CR LF (the last one too, so no entry is lost).
    std::map<std::string, int> found;
    // match_continuous anchors each match at the start of rest, so the first text that is not an
    // entry stops the loop and stays in rest. For example, "USE_TCP_BASED;1;\r\nX" leaves "X".
    static const std::regex kLine(R"(([A-Z_]+);(-?\d+);\r\n)");
    std::string rest = answer.body;
    std::smatch m;
    while (std::regex_search(rest, m, kLine, std::regex_constants::match_continuous)) {
        found[m[1].str()] = std::stoi(m[2].str());
        rest = m.suffix().str();
    }
    // A last line without CR LF would be left in rest and fail here.
    EXPECT_EQ(rest, "") << "text that is not an entry line";
    // The maps are compared as wholes, so keys must match exactly with no missing or extra
    // entries, and every value must match.
    EXPECT_EQ(found, kDefaults);
}

TEST_F(ServiceContract, IndexListsThisServer) {
    HttpAnswer answer = Get("/idx");
    ASSERT_EQ(answer.status, 200);
    std::istringstream tokens(answer.body);
    std::vector<std::string> servers;
    // Tokens longer than four characters are taken as server addresses; shorter tokens are
    // ignored.
    for (std::string token; tokens >> token;) {
        if (token.size() > 4) servers.push_back(token);
    }
    // The index must list exactly one server: this one.
    EXPECT_EQ(servers, std::vector<std::string>{Base()});
    // The server address is the base the page paths are built on.
    EXPECT_EQ(HttpGetUrl(servers[0] + "/qelomedia3.0/GetHomePage.php").status, 200);
}

TEST_F(ServiceContract, PlaylistHeadsDefineTheRowClasses) {
    for (const char* page : {"/qelomedia3.0/Playlist.php", "/qelomedia3.0/GetCSSforPlaylist.php"}) {
        SCOPED_TRACE(page);
        HttpAnswer answer = Get(page);
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body.find('\0'), std::string::npos);
        // The page must start with "<html>" and contain neither "<body" nor "</html>".
        EXPECT_EQ(answer.body.rfind("<html>", 0), 0u);
        // A page start: the client appends its own table and closing tags.
        EXPECT_EQ(answer.body.find("<body"), std::string::npos);
        EXPECT_EQ(answer.body.find("</html>"), std::string::npos);
        for (const char* cls : {".hrefclass", ".rowclass", ".col1class", ".col2class", ".col3class",
                                ".col4class", ".imgclass", ".verysmall"}) {
            // Each class must appear as a selector immediately followed by "{".
            EXPECT_NE(answer.body.find(std::string(cls) + "{"), std::string::npos) << cls;
        }
    }
}

TEST_F(ServiceContract, ImagesAreServedAsStored) {
    const std::pair<const char*, const char*> kImages[] = {
        {"/qelomedia3.0/img/bg.gif", "/img/bg.gif"},
        {"/qelomedia3.0/img/Delete.gif", "/img/Delete.gif"},
        {"/qelomedia3.0/buff.gif", "/buff.gif"},
    };
    for (const auto& [target, file] : kImages) {
        SCOPED_TRACE(target);
        HttpAnswer answer = Get(target);
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.Header("Content-Type"), "image/gif");
        EXPECT_EQ(answer.body, ReadFile(content_ + file));
    }
    // Page backgrounds point at the same image.
    EXPECT_NE(Get("/qelomedia3.0/help.html").body.find(Base() + "/qelomedia3.0/img/bg.gif"),
              std::string::npos);
}

TEST_F(ServiceContract, NothingOutsideTheContentFolderIsServed) {
    // The targets cover dot-dot segments written plainly and percent-encoded in both cases, a
    // double slash toward an absolute path, both symlinks, the dot-file and encoded backslashes.
    // They also cover an encoded NUL before ".gif", the catalog, a bare folder and targets outside
    // the service prefix.
    const char* kTargets[] = {
        "/qelomedia3.0/../secret.gif",
        "/qelomedia3.0/img/../../secret.gif",
        "/qelomedia3.0/%2e%2e/secret.gif",
        "/qelomedia3.0/%2E%2E%2Fsecret.gif",
        "/qelomedia3.0/videos/..%2f..%2fsecret.gif",
        "/qelomedia3.0//"
        "etc/passwd.gif",
        "/qelomedia3.0/leak.gif",           // symlink to a file outside
        "/qelomedia3.0/img/up/secret.gif",  // symlinked folder outside
        "/qelomedia3.0/.hidden.gif",
        "/qelomedia3.0/img%5c..%5c..%5csecret.gif",
        "/qelomedia3.0/videos/clip1.flv%00.gif",
        "/qelomedia3.0/catalog.txt",  // only videos, thumbnails and images are content
        "/qelomedia3.0/videos",
        "/../secret.gif",
        "/secret.gif",
    };
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        HttpAnswer answer = Get(target);
        EXPECT_TRUE(answer.status == 403 || answer.status == 404 || answer.status == 400)
            << answer.status;
        EXPECT_EQ(answer.body.find("SECRET"), std::string::npos);
        EXPECT_EQ(answer.body.find("news|"), std::string::npos);
    }
}

TEST_F(ServiceContract, LogsEachRequestOnOneLine) {
    // Each log line is expected as "GET", the target with its query exactly as sent, the status
    // and the body byte count, ended by a newline.
    Get("/qelomedia3.0/help.html?log=1");
    Get("/qelomedia3.0/getflvpath.php?link=nothing&log=2");
    Get("/qelomedia3.0/videos/clip2.flv?log=3");
    // help.html is fetched again only to learn its body size for the expected log line.
    std::string help = Get("/qelomedia3.0/help.html").body;
    std::string output = service_->Output();
    EXPECT_NE(
        output.find("GET /qelomedia3.0/help.html?log=1 200 " + std::to_string(help.size()) + "\n"),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("GET /qelomedia3.0/getflvpath.php?link=nothing&log=2 404 0\n"),
              std::string::npos);
    // 1005 is clip2's 5-byte header plus its 1000 random bytes.
    EXPECT_NE(output.find("GET /qelomedia3.0/videos/clip2.flv?log=3 200 1005\n"),
              std::string::npos);
    // Control characters from the request do not make lines of their own.
    Get("/qelomedia3.0/x%0Afake.gif");
    EXPECT_EQ(service_->Output().find("\nfake.gif"), std::string::npos);
}

}  // namespace
