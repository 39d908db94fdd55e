#include "net/NetworkSource.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "net/DownloadThread.h"
#include "platform/HttpClient.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "stream/StreamBuffer.h"
#include "stream/TuningConfig.h"

namespace {

const char kUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; SLCC1; .NET CLR 2.0.50727; Media Center PC "
    "5.0; .NET CLR 3.0.04506; .NET CLR 3.5.20404)";
// The Host line is left to the client: it names the URL's own host and port.
const char kExtraHeaders[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-ms-application, "
    "application/vnd.ms-xpsdocument, application/xaml+xml, application/x-ms-xbap, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n"
    "Accept-Language: en-us\r\n"
    "UA-CPU: x86\r\n";

}  // namespace

CNetworkSource::CNetworkSource() = default;
CNetworkSource::~CNetworkSource() { Close(); }

int CNetworkSource::Open(const char* url) {
    Close();
    if (g_tuning.USE_TCP_BASED != 0) return OpenSocket(url);
    return OpenHttpClient(url);
}

int CNetworkSource::OpenSocket(const char* url) {
    const int result = SocketHttpGet(url, &socketResponse_);
    contentLength_ = socketResponse_.contentLength;
    if (result != 0) return result == -1 ? ERR_NET_OPEN : result;
    socket_.Reset(socketResponse_.socket);
    if (contentLength_ == 0) contentLength_ = NETWORK_UNKNOWN_LENGTH;
    return StartDownload();
}

int CNetworkSource::OpenHttpClient(const char* url) {
    if (!FindUrlPath(url)) return ERR_NET_URL;
    client_ = CreateHttpClient();
    if (!client_) return ERR_NET_CONNECT;
    HttpGetOptions options;
    options.userAgent = kUserAgent;
    options.extraHeaders = kExtraHeaders;
    // The connect is always bounded; the receive time-outs only when asked for.
    options.connectTimeoutMs = g_tuning.CONNECTION_OPEN_TIMEOUT;
    if (g_tuning.ENABLE_TIMEOUT_OPTION != 0)
        options.receiveTimeoutMs = g_tuning.CONNECTION_READ_TIMEOUT;
    int result = 0;
    switch (client_->Get(url, options)) {
        case HTTP_OK:
            result = client_->Status() == 200 ? 0 : ERR_NET_RESPONSE;
            break;
        case HTTP_SETUP_FAILED:
            result = ERR_NET_CONNECT;
            break;
        case HTTP_CONNECT_FAILED:
            result = ERR_NET_OPEN;
            break;
        case HTTP_SEND_FAILED:
            result = ERR_NET_SEND;
            break;
        default:
            result = ERR_NET_RESPONSE;
            break;
    }
    if (result != 0) {
        client_.reset();
        return result;
    }
    uint64_t length = 0;
    if (!client_->ContentLength(&length)) length = 0;
    contentLength_ = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
    return StartDownload();
}

int CNetworkSource::StartDownload() {
    ResetStreamState(contentLength_);
    DownloadTransport transport;
    transport.contentLength = contentLength_;
    transport.socket = socket_.Get();
    transport.leftover = socketResponse_.leftover;
    transport.leftoverCount = socketResponse_.leftoverCount;
    transport.client = client_.get();
    const int priority = g_tuning.INTERNET_PRIORITY;
    try {
        downloadThread_ = std::thread([transport, priority] {
            SetThreadPriorityLevel(CurrentThreadId(), priority);
            DownloadThread(transport);
        });
    } catch (const std::system_error&) {
        ShowMessageBox("Not enough memory!!! Please quit other running applications and continue",
                       "Zy");
        Close();
        return -1;
    }
    return 0;
}

void CNetworkSource::Close() {
    if (downloadThread_.joinable()) {
        g_streamBuffer.stopRequested.store(1);
        // End a receive in progress at once; the socket itself is closed after the thread ended.
        if (socket_.Valid()) shutdown(socket_.Get(), SHUT_RDWR);
        if (client_) client_->Abort();
        downloadThread_.join();
    }
    socket_.Reset();
    socketResponse_.leftoverCount = 0;
    client_.reset();
}

int CNetworkSource::Read(int part, uint8_t* buffer, uint32_t size, void* context) {
    (void)buffer;
    return StreamRead(sink, part, size, context);
}

void CNetworkSource::Skip(uint32_t n) { StreamSkip(n); }
