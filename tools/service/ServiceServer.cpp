/*
 * Serves the demo service over HTTP. Start resolves the content folder, loads the catalog, loops
 * the first video the live loop accepts, binds the port and registers the routes; Run then listens
 * until Stop. Page routes build HTML from the catalog with an absolute base address taken from the
 * Host header or the bind address, and any other path below the service path is a file from the
 * content root, streamed in pieces with byte-range support. The live route paces an endless FLV
 * for each client against a steady clock. Content providers and Run all read stopping_, and
 * logMutex_ keeps log lines whole across worker threads.
 */
#include "tools/service/ServiceServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tools/service/ByteRanges.h"
#include "tools/service/RequestChecks.h"
#include "tools/service/ServicePages.h"

namespace {

// Logged method and target are cut after this many kept characters, with "..." marking the cut.
constexpr size_t kMaxLoggedTarget = 300;
// The most one provider call reads from a file; the buffer lives on the worker's stack.
constexpr size_t kFileChunk = 32 * 1024;
constexpr size_t kWorkers = 64;

// A route of the service path; the page is a literal path whose dots are escaped here.
std::string PageRoute(const char* page) {
    // httplib routes are regular expressions, so a bare '.' would match any character:
    // "/help.html" becomes "/qelomedia3\.0/help\.html".
    std::string route = "/qelomedia3\\.0";
    for (const char* p = page; *p != '\0'; ++p) {
        if (*p == '.') route += '\\';
        route += *p;
    }
    return route;
}

// Control bytes and bytes from 0x7f up become '?', so a request cannot put line breaks or terminal
// escapes into the log.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= kMaxLoggedTarget) {
            out += "...";
            break;
        }
        unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u >= 0x7f) ? '?' : c;
    }
    return out;
}

// Owns one descriptor and closes it on destruction; a failed open (negative value) is held but
// never closed, and copying is forbidden so it cannot be closed twice.
struct FileDescriptor {
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

void SetHtml(httplib::Response& response, const std::string& page) {
    response.set_content(page, "text/html");
}

// A piece of an answer's body: literal text, or `length` bytes of the file from `fileOffset`.
struct BodyPiece {
    // Non-empty text marks a text piece, whose length is the text's size; otherwise the piece is
    // read from the file.
    std::string text;
    uint64_t fileOffset = 0;
    uint64_t length = 0;
};

// One piece for the whole file, or one for a single range with the file's own type. Several ranges
// become multipart: text i goes before range i and the last text closes the body, so two ranges
// give five pieces.
std::vector<BodyPiece> FilePieces(const RangePlan& plan, uint64_t size,
                                  const std::string& contentType, std::string* bodyType) {
    *bodyType = contentType;
    if (plan.kind == RangePlan::kWhole) return {BodyPiece{std::string(), 0, size}};
    if (plan.ranges.size() == 1) {
        const ByteRange& range = plan.ranges[0];
        return {BodyPiece{std::string(), range.first, range.Length()}};
    }
    // A boundary that the file's bytes are most unlikely to hold.
    static const char kAlphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string boundary = "qelozy-";
    // 24 characters from the 62 letters and digits; the minus one leaves out the array's
    // terminating zero.
    for (int i = 0; i < 24; ++i) boundary += kAlphabet[random() % (sizeof(kAlphabet) - 1)];
    MultipartLayout layout = LayOutMultipart(plan.ranges, size, contentType, boundary);
    *bodyType = "multipart/byteranges; boundary=" + boundary;
    std::vector<BodyPiece> pieces;
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        pieces.push_back(BodyPiece{layout.texts[i], 0, layout.texts[i].size()});
        pieces.push_back(BodyPiece{std::string(), plan.ranges[i].first, plan.ranges[i].Length()});
    }
    pieces.push_back(BodyPiece{layout.texts.back(), 0, layout.texts.back().size()});
    return pieces;
}

// The live stream runs this far ahead of the clock, so that a client's receive never waits on a
// tag that is due.
constexpr uint64_t kLiveLeadMs = 200;
// The longest a live answer sleeps before it looks at the clock and the stop again.
constexpr uint64_t kLiveSliceMs = 20;

// One client's place in the live stream.
struct LiveClient {
    // False until the first provider call, which sends the opening and starts the clock.
    bool opened = false;
    std::chrono::steady_clock::time_point start;
    LiveFlvLoop::Cursor cursor;
    // Fetched one ahead so its due time is known before it is written.
    std::string tag;  // the next tag, not yet sent
    // When the pending tag is due, in milliseconds after start.
    uint64_t tagMs = 0;
};

}  // namespace

// stopping_ is constructed before server_ by declaration order, so the reference passed here is
// already valid.
ServiceServer::ServiceServer() : server_(ConnectionLimits(), kWorkers, stopping_) {}

std::string ServiceServer::BaseUrl(const httplib::Request& request) const {
    int port = request.local_port > 0 ? request.local_port : port_;
    std::string host = request.get_header_value("Host");
    bool hasPort = false;
    if (IsValidHostHeader(host, &hasPort)) {
        if (!hasPort && port != 80) host += ":" + std::to_string(port);
        return "http://" + host;
    }
    std::string address = bindAddress_;
    if (address == "0.0.0.0" || address.empty()) address = "127.0.0.1";
    if (address == "::") address = "::1";
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    return "http://" + address + ":" + std::to_string(port);
}

void ServiceServer::LogRequest(const httplib::Request& request, const httplib::Response& response) {
    // For streamed answers this is the length announced to the provider, not a count of bytes
    // actually written.
    size_t bytes = response.content_provider_ ? response.content_length_ : response.body.size();
    std::lock_guard<std::mutex> lock(logMutex_);
    std::printf("%s %s %d %zu\n", Printable(request.method).c_str(),
                Printable(request.target.empty() ? request.path : request.target).c_str(),
                response.status, bytes);
    std::fflush(stdout);
}

void ServiceServer::ServeFile(const httplib::Request& request, httplib::Response& response) {
    ContentFile file;
    // matches[1] is the path after the service path in the catch-all route; a refusal comes back
    // as its status with an empty body.
    int status = ResolveContentFile(contentRoot_, request.matches[1].str(), &file);
    if (status != 200) {
        response.status = status;
        return;
    }
    auto handle = std::make_shared<FileDescriptor>(open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // Directories and other non-regular files are answered as not found.
    if (handle->fd < 0 || fstat(handle->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        response.status = 404;
        return;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    response.set_header("Accept-Ranges", "bytes");
    // Ranges are defined for GET alone, and a request may name them in one field only.
    RangePlan plan;
    // A HEAD request, or one with two Range fields, keeps the default plan.
    if (request.method == "GET" && request.get_header_value_count("Range") == 1) {
        plan = PlanRanges(request.get_header_value("Range"), size);
    }
    if (plan.kind == RangePlan::kUnsatisfiable) {
        // The 416 carries the file's full size in Content-Range.
        response.status = 416;
        response.set_header("Content-Range", ContentRangeValue(nullptr, size));
        return;
    }
    // An empty file is answered directly, without a provider.
    if (size == 0) {
        response.set_content(std::string(), file.contentType.c_str());
        return;
    }
    std::string bodyType;
    auto pieces = std::make_shared<const std::vector<BodyPiece>>(
        FilePieces(plan, size, file.contentType, &bodyType));
    // The sum includes the multipart texts, so it is the exact Content-Length.
    uint64_t length = 0;
    for (const BodyPiece& piece : *pieces) length += piece.length;
    if (plan.kind == RangePlan::kPartial) {
        response.status = 206;
        // Several ranges get no Content-Range here; their part heads come from LayOutMultipart.
        if (plan.ranges.size() == 1) {
            response.set_header("Content-Range", ContentRangeValue(&plan.ranges[0], size));
        }
    }
    // Streamed from the file so that large videos are never held in memory; the length is known,
    // so the answer carries Content-Length.
    response.set_content_provider(
        static_cast<size_t>(length), bodyType,
        [this, handle, pieces](size_t offset, size_t want, httplib::DataSink& sink) {
            // Returning false ends the answer, so a requested stop cuts off downloads in progress.
            if (stopping_.load()) return false;
            uint64_t start = 0;
            // Finds the piece holding `offset`: with a 100-byte text and then 500 file bytes,
            // offset 250 lands in the file piece at 150.
            for (const BodyPiece& piece : *pieces) {
                if (offset >= start + piece.length) {
                    start += piece.length;
                    continue;
                }
                uint64_t within = offset - start;
                size_t count = static_cast<size_t>(std::min<uint64_t>(want, piece.length - within));
                if (!piece.text.empty()) return sink.write(piece.text.data() + within, count);
                char buffer[kFileChunk];
                // At most one chunk per call; httplib asks again from the advanced offset for the
                // rest.
                count = std::min(count, sizeof(buffer));
                ssize_t got =
                    pread(handle->fd, buffer, count, static_cast<off_t>(piece.fileOffset + within));
                // A read error or a file that has shrunk ends the answer.
                if (got <= 0) return false;
                return sink.write(buffer, static_cast<size_t>(got));
            }
            return false;
        });
}

void ServiceServer::ServeLive(httplib::Response& response) {
    // With no loopable video there is no live stream to serve.
    if (!live_.Loaded()) {
        response.status = 404;
        return;
    }
    auto client = std::make_shared<LiveClient>();
    // Chunked, without a length: the stream has no end.
    response.set_chunked_content_provider(
        "video/x-flv", [this, client](size_t, httplib::DataSink& sink) {
            if (stopping_.load() || !sink.is_writable()) return false;
            if (!client->opened) {
                client->opened = true;
                client->start = std::chrono::steady_clock::now();
                client->tag = live_.NextTag(&client->cursor, &client->tagMs);
                const std::string& opening = live_.Opening();
                return sink.write(opening.data(), opening.size());
            }
            const auto elapsed =
                static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - client->start)
                                          .count());
            // A tag is written once it is due within the lead. With tagMs 1000 and 700 ms elapsed,
            // the wait is 100 ms, so it sleeps 20 and returns; the next call checks again. The
            // short sleeps let a stop end the answer quickly.
            if (client->tagMs > elapsed + kLiveLeadMs) {
                const uint64_t wait = client->tagMs - elapsed - kLiveLeadMs;
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(wait < kLiveSliceMs ? wait : kLiveSliceMs));
                return true;
            }
            // Moved out before NextTag overwrites the pending tag.
            const std::string tag = std::move(client->tag);
            client->tag = live_.NextTag(&client->cursor, &client->tagMs);
            return sink.write(tag.data(), tag.size());
        });
}

void ServiceServer::AddRoutes() {
    server_.Get(PageRoute("/GetHomePage.php"),
                [this](const httplib::Request& q, httplib::Response& r) {
                    // The home page offers the live link only when a loop was loaded.
                    SetHtml(r, HomePage(BaseUrl(q), catalog_, live_.Loaded()));
                });
    server_.Get(PageRoute("/GetNewChannels.php"),
                [this](const httplib::Request& q, httplib::Response& r) {
                    SetHtml(r, ChannelsPage(BaseUrl(q), catalog_));
                });
    server_.Get(PageRoute("/channel.php"), [this](const httplib::Request& q, httplib::Response& r) {
        // A missing or unknown id yields an empty page and so a 404.
        std::string page = ChannelPage(BaseUrl(q), catalog_, q.get_param_value("id"));
        if (page.empty()) {
            r.status = 404;
            return;
        }
        SetHtml(r, page);
    });
    server_.Get(PageRoute("/help.html"), [this](const httplib::Request& q, httplib::Response& r) {
        SetHtml(r, HelpPage(BaseUrl(q)));
    });
    server_.Get(PageRoute("/download.html"),
                [this](const httplib::Request& q, httplib::Response& r) {
                    SetHtml(r, DownloadPage(BaseUrl(q)));
                });
    server_.Get(PageRoute("/vbox.php"), [this](const httplib::Request& q, httplib::Response& r) {
        SetHtml(r, VBoxPage(BaseUrl(q), catalog_));
    });
    server_.Get(PageRoute("/config.php"), [](const httplib::Request&, httplib::Response& r) {
        r.set_content(DefaultTuningFile(), "text/plain");
    });
    server_.Get(PageRoute("/getflvpath.php"),
                [this](const httplib::Request& q, httplib::Response& r) {
                    // An unknown video gets an empty 404: the client then reports the video as
                    // removed.
                    std::string link = q.get_param_value("link");
                    // Checked before the catalog, so the live stream wins over a catalog video
                    // with the same id.
                    if (link == kLiveVideoId && live_.Loaded()) {
                        r.set_content(LiveStreamLocation(BaseUrl(q)), "text/plain");
                        return;
                    }
                    if (!ContentCatalog::IsValidId(link) || catalog_.FindVideo(link) == nullptr) {
                        r.status = 404;
                        return;
                    }
                    r.set_content(StreamLocation(BaseUrl(q), link), "text/plain");
                });
    server_.Get(PageRoute("/Playlist.php"), [](const httplib::Request&, httplib::Response& r) {
        SetHtml(r, PlaylistPageHead());
    });
    server_.Get(
        PageRoute("/GetCSSforPlaylist.php"),
        [](const httplib::Request&, httplib::Response& r) { SetHtml(r, PlaylistCssHead()); });
    // Outside the service path; the client asks for it at the server root.
    server_.Get("/idx", [this](const httplib::Request& q, httplib::Response& r) {
        r.set_content(ServerIndex(BaseUrl(q)), "text/plain");
    });
    server_.Get("/", [this](const httplib::Request& q, httplib::Response& r) {
        std::string home = BaseUrl(q) + kServicePath + "/GetHomePage.php";
        SetHtml(r, "<html><head><title>Zy service</title></head><body><a href=\"" + home +
                       "\">Home page</a></body></html>");
    });
    server_.Get(std::string(PageRoute(kLiveStreamPath)),
                [this](const httplib::Request&, httplib::Response& r) { ServeLive(r); });
    // Registered last: httplib tries routes in order, so the page routes and the live path above
    // win over this catch-all.
    server_.Get(R"(/qelomedia3\.0/(.*))",
                [this](const httplib::Request& q, httplib::Response& r) { ServeFile(q, r); });
}

int ServiceServer::Start(const ServiceOptions& options, std::string* error) {
    std::string dir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
    char resolved[PATH_MAX];
    // realpath makes the root absolute, and every file path built from it is absolute too.
    if (realpath(dir.c_str(), resolved) == nullptr || catalog_.Load(resolved) != 0) {
        *error = "content folder not found: " + dir + " (make it with scripts/make-content.sh)";
        return -1;
    }
    contentRoot_ = resolved;
    // The live stream loops the first video that can be looped.
    for (const CatalogChannel& channel : catalog_.Channels()) {
        for (const CatalogVideo& video : channel.videos) {
            if (!live_.Loaded()) live_.Load(contentRoot_ + "/videos/" + video.id + ".flv");
        }
    }
    // Saved before any request can arrive, since BaseUrl falls back to it.
    bindAddress_ = options.bindAddress;

    AddRoutes();
    server_.set_logger(
        [this](const httplib::Request& q, const httplib::Response& r) { LogRequest(q, r); });
    // Faults have no request, so method and target are "-" and the byte count is 0, keeping the
    // log's four fields.
    server_.SetFaultLogger([this](int status) {
        std::lock_guard<std::mutex> lock(logMutex_);
        std::printf("- - %d 0\n", status);
        std::fflush(stdout);
    });
    // httplib's default adds SO_REUSEPORT, which would let a second service share the port and
    // take part of the requests; only SO_REUSEADDR is wanted (fast restart).
    server_.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });

    // Port 0 asks for any free port; the bound one is returned so the caller can print it.
    if (options.port == 0) {
        port_ = server_.bind_to_any_port(options.bindAddress);
    } else {
        port_ = server_.bind_to_port(options.bindAddress, options.port) ? options.port : -1;
    }
    if (port_ <= 0) {
        *error = "cannot listen on " + options.bindAddress + ":" + std::to_string(options.port);
        return -1;
    }
    server_.WidenAcceptQueue();
    return port_;
}

int ServiceServer::Run() {
    // A Stop that came before Run ends it without listening.
    if (stopping_.load()) return 0;
    bool ok = server_.listen_after_bind();
    // A listen that fails because of a stop still counts as a requested stop.
    return ok || stopping_.load() ? 0 : -1;
}

void ServiceServer::Stop() {
    // Set before server_.stop() so that providers, and a Run that has not yet listened, see it
    // even when stop() has nothing to stop.
    stopping_.store(true);
    server_.stop();
}
