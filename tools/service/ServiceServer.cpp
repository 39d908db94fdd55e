#include "tools/service/ServiceServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tools/service/RequestChecks.h"
#include "tools/service/ServicePages.h"

namespace {

constexpr size_t kMaxLoggedTarget = 300;
constexpr size_t kFileChunk = 32 * 1024;

// A route of the service path; the page is a literal path whose dots are escaped here.
std::string PageRoute(const char* page) {
    std::string route = "/qelomedia3\\.0";
    for (const char* p = page; *p != '\0'; ++p) {
        if (*p == '.') route += '\\';
        route += *p;
    }
    return route;
}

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

}  // namespace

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
    size_t bytes = response.content_provider_ ? response.content_length_ : response.body.size();
    std::lock_guard<std::mutex> lock(logMutex_);
    std::printf("%s %s %d %zu\n", Printable(request.method).c_str(),
                Printable(request.target.empty() ? request.path : request.target).c_str(),
                response.status, bytes);
    std::fflush(stdout);
}

void ServiceServer::ServeFile(const httplib::Request& request, httplib::Response& response) {
    ContentFile file;
    int status = ResolveContentFile(contentRoot_, request.matches[1].str(), &file);
    if (status != 200) {
        response.status = status;
        return;
    }
    auto handle = std::make_shared<FileDescriptor>(open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (handle->fd < 0 || fstat(handle->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        response.status = 404;
        return;
    }
    size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        response.set_content(std::string(), file.contentType.c_str());
        return;
    }
    // Streamed from the file so that large videos are never held in memory; the length is known,
    // so the answer carries Content-Length.
    response.set_content_provider(
        size, file.contentType,
        [this, handle](size_t offset, size_t length, httplib::DataSink& sink) {
            if (stopping_.load()) return false;
            char buffer[kFileChunk];
            size_t want = length < sizeof(buffer) ? length : sizeof(buffer);
            ssize_t got = pread(handle->fd, buffer, want, static_cast<off_t>(offset));
            if (got <= 0) return false;
            return sink.write(buffer, static_cast<size_t>(got));
        });
}

void ServiceServer::AddRoutes() {
    server_.Get(PageRoute("/GetHomePage.php"),
                [this](const httplib::Request& q, httplib::Response& r) {
                    SetHtml(r, HomePage(BaseUrl(q), catalog_));
                });
    server_.Get(PageRoute("/GetNewChannels.php"),
                [this](const httplib::Request& q, httplib::Response& r) {
                    SetHtml(r, ChannelsPage(BaseUrl(q), catalog_));
                });
    server_.Get(PageRoute("/channel.php"), [this](const httplib::Request& q, httplib::Response& r) {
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
    server_.Get("/idx", [this](const httplib::Request& q, httplib::Response& r) {
        r.set_content(ServerIndex(BaseUrl(q)), "text/plain");
    });
    server_.Get("/", [this](const httplib::Request& q, httplib::Response& r) {
        std::string home = BaseUrl(q) + kServicePath + "/GetHomePage.php";
        SetHtml(r, "<html><head><title>Zy service</title></head><body><a href=\"" + home +
                       "\">Home page</a></body></html>");
    });
    server_.Get(R"(/qelomedia3\.0/(.*))",
                [this](const httplib::Request& q, httplib::Response& r) { ServeFile(q, r); });
}

int ServiceServer::Start(const ServiceOptions& options, std::string* error) {
    std::string dir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved) == nullptr || catalog_.Load(resolved) != 0) {
        *error = "content folder not found: " + dir + " (make it with scripts/make-content.sh)";
        return -1;
    }
    contentRoot_ = resolved;
    bindAddress_ = options.bindAddress;

    AddRoutes();
    server_.set_logger(
        [this](const httplib::Request& q, const httplib::Response& r) { LogRequest(q, r); });
    // One request per connection: a client that reads an answer without a length (or an empty
    // one) until the connection ends sees the end at once, and no idle connection holds up a stop.
    // An idle connection is dropped after a second. The write time-out is generous so that a
    // paused player with full buffers keeps its stream.
    server_.set_keep_alive_max_count(1);
    server_.set_keep_alive_timeout(1);
    // httplib's default adds SO_REUSEPORT, which would let a second service share the port and
    // take part of the requests; only SO_REUSEADDR is wanted (fast restart).
    server_.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server_.set_write_timeout(30, 0);

    if (options.port == 0) {
        port_ = server_.bind_to_any_port(options.bindAddress);
    } else {
        port_ = server_.bind_to_port(options.bindAddress, options.port) ? options.port : -1;
    }
    if (port_ <= 0) {
        *error = "cannot listen on " + options.bindAddress + ":" + std::to_string(options.port);
        return -1;
    }
    return port_;
}

int ServiceServer::Run() {
    if (stopping_.load()) return 0;
    bool ok = server_.listen_after_bind();
    return ok || stopping_.load() ? 0 : -1;
}

void ServiceServer::Stop() {
    stopping_.store(true);
    server_.stop();
}
