#include "tools/service/GuardedServer.h"

#include <sys/socket.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kAcceptQueue = 128;

// The connection the calling worker serves, for the error handler; null outside a connection.
thread_local ConnectionStream* tConnection = nullptr;

// The answer a request gets when its connection failed while it was read; 0 for none.
int FaultStatus(const ConnectionStream& stream) {
    switch (stream.fault()) {
        case ConnectionStream::Fault::kTimedOut:
            return 408;
        case ConnectionStream::Fault::kHeadTooLarge:
            return stream.HeadLines() == 0 ? 414 : 431;
        case ConnectionStream::Fault::kBodyTooLarge:
            return 413;
        default:
            return 0;
    }
}

// A Content-Length header value above `limit`; false when absent or not a plain number (httplib
// refuses those itself).
bool AnnouncesMoreThan(const httplib::Request& request, size_t limit) {
    if (!request.has_header("Content-Length")) return false;
    std::string value = request.get_header_value("Content-Length");
    if (value.empty()) return false;
    size_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        if (length > limit) return true;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return length > limit;
}

const char* ReasonOf(int status) {
    switch (status) {
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        default:
            return "Request Header Fields Too Large";
    }
}

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits, size_t workers,
                             const std::atomic<bool>& stopping)
    : limits_(limits), stopping_(stopping) {
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    set_payload_max_length(limits.maxBodyBytes);
    // A body announced too large is refused before any of it is read.
    set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (!AnnouncesMoreThan(request, limits_.maxBodyBytes)) return HandlerResponse::Unhandled;
        response.status = 413;
        return HandlerResponse::Handled;
    });
    // httplib answers a head or body it could not read with 400; the fault says what went wrong.
    set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (tConnection != nullptr && response.status == 400) {
            int status = FaultStatus(*tConnection);
            if (status != 0) response.status = status;
        }
        return HandlerResponse::Unhandled;
    }));
}

void GuardedServer::WidenAcceptQueue() {
    socket_t listening = svr_sock_;
    if (listening != INVALID_SOCKET) ::listen(listening, kAcceptQueue);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, limits_, stopping_);
    bool served = false;
    if (stream.WaitForRequest()) {
        tConnection = &stream;
        bool closed = false;
        // One request per connection: a client reading an answer until the connection ends sees
        // the end at once, and no idle connection holds a worker or a stop.
        served = process_request(stream, true, closed, [&stream](httplib::Request& request) {
            for (const std::string& value : stream.RangeValues()) {
                request.headers.emplace("Range", value);
            }
        });
        tConnection = nullptr;
        // A request line that never arrived whole gets no answer from httplib.
        int status = FaultStatus(stream);
        if (!stream.WroteAnything() && status != 0) {
            char answer[128];
            int length = std::snprintf(answer, sizeof(answer),
                                       "HTTP/1.1 %d %s\r\nConnection: close\r\n"
                                       "Content-Length: 0\r\n\r\n",
                                       status, ReasonOf(status));
            stream.write(answer, static_cast<size_t>(length));
            if (faultLogger_) faultLogger_(status);
        }
    }
    stream.Close();
    return served;
}
