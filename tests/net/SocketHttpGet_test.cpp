// The socket HTTP client: URL splitting, the request text, the response-head rules and the result
// codes against a local server.
#include "net/SocketHttpGet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "stream/PlayerError.h"
#include "stream/TuningConfig.h"
#include "support/ClosedLocalPort.h"
#include "support/FaultHttpServer.h"

namespace {

// The request as the stream servers expect it, written out independently of the code.
std::string ExpectedRequest(const std::string& path, const std::string& host) {
    // Kept as a literal, so any change to the request text the code sends shows up as a mismatch.
    return "GET " + path +
           " HTTP/1.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
           "application/x-ms-application, application/vnd.ms-xpsdocument, application/xaml+xml, "
           "application/x-ms-xbap, application/x-shockwave-flash, application/vnd.ms-excel, "
           "application/vnd.ms-powerpoint, application/msword, */*\r\nAccept-Language: "
           "en-us\r\nUA-CPU: x86\r\nHost: " +
           host +
           "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; SLCC1; .NET CLR "
           "2.0.50727; Media Center PC 5.0; .NET CLR 3.0.04506; .NET CLR 3.5.20404)\r\nConnection: "
           "Keep-Alive\r\n\r\n";
}

// Without a port, 80 is used; an empty port after the colon reads as 0; https splits the same way.
// No path after the host, no scheme or an empty string gives ERR_NET_URL with an empty host and
// port -1.
TEST(ParseHostPortTest, SplitsHostAndPort) {
    struct Case {
        const char* url;
        int result;
        const char* host;
        int port;
    } cases[] = {
        {"http://videos.example/a/b.flv", 0, "videos.example", 80},
        {"http://10.1.2.3:8080/get?x=/y", 0, "10.1.2.3", 8080},
        {"http://host:/x", 0, "host", 0},
        {"https://h:65535/", 0, "h", 65535},
        {"http://host", ERR_NET_URL, "", -1},
        {"host/x.flv", ERR_NET_URL, "", -1},
        {"", ERR_NET_URL, "", -1},
    };
    for (const Case& c : cases) {
        char host[HTTP_TEXT_BUFFER_SIZE];
        // Starts at 1234 so each case shows the port is written, even when parsing fails.
        int port = 1234;
        EXPECT_EQ(ParseHostPort(c.url, host, &port), c.result) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
    // The path starts at the first slash after the host and keeps any slashes in the query; with
    // no such slash the result is nullptr.
    EXPECT_STREQ(FindUrlPath("http://h:1/p/q?x=/y"), "/p/q?x=/y");
    EXPECT_EQ(FindUrlPath("http://h:1"), nullptr);
}

TEST(ParseHostPortTest, RefusesAHostThatDoesNotFitItsBuffer) {
    char host[HTTP_TEXT_BUFFER_SIZE];
    int port = 0;
    // A host of 1023 characters is accepted and one of 1024 is refused, which also sets the port
    // to -1.
    const std::string fits = "http://" + std::string(1023, 'h') + "/";
    EXPECT_EQ(ParseHostPort(fits.c_str(), host, &port), 0);
    EXPECT_EQ(std::string(host).size(), 1023u);
    const std::string tooLong = "http://" + std::string(1024, 'h') + "/";
    EXPECT_EQ(ParseHostPort(tooLong.c_str(), host, &port), ERR_NET_URL);
    EXPECT_EQ(port, -1);
}

TEST(HttpRequestTest, FillsTheTemplateByteForByte) {
    // The template's length is pinned so the size limits below keep their meaning.
    EXPECT_EQ(std::string(HTTP_REQUEST_TEMPLATE).size(), 523u);
    char buffer[HTTP_TEXT_BUFFER_SIZE];
    // The returned length bounds the comparison instead of relying on the NUL.
    const int length = BuildHttpRequest(buffer, sizeof buffer, "/v/clip.flv?id=7", "media.example");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)),
              ExpectedRequest("/v/clip.flv?id=7", "media.example"));
    // Extra lines go before the empty line, and nothing else changes.
    const int ranged =
        BuildHttpRequest(buffer, sizeof buffer, "/v.flv", "h", "Range: bytes=77-\r\n");
    std::string expected = ExpectedRequest("/v.flv", "h");
    // The extra text goes in before the final CRLF, as the last header line.
    expected.insert(expected.size() - 2, "Range: bytes=77-\r\n");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(ranged)), expected);
    // 519 fixed bytes: a path and host of 504 together still fit with the NUL, 505 do not.
    EXPECT_EQ(BuildHttpRequest(buffer, sizeof buffer, std::string(500, 'p').c_str(), "hhhh"), 1023);
    // 519 fixed bytes plus 501 plus 4 make 1024, leaving no room for the NUL, so the build gives
    // -1 rather than a cut request.
    EXPECT_EQ(BuildHttpRequest(buffer, sizeof buffer, std::string(501, 'p').c_str(), "hhhh"), -1);
    // The 3 bytes of an extra line push the 1023-byte case over the same limit.
    EXPECT_EQ(
        BuildHttpRequest(buffer, sizeof buffer, std::string(500, 'p').c_str(), "hhhh", "X\r\n"),
        -1);
}

// bodyOffset counts every byte through the blank line. In the first case, 17 for the status line,
// 22 for the length line and 2 for the blank line give 41. It is -1 when no blank line arrived,
// while the status, redirect and length found so far are still reported.
TEST(HttpResponseHeadTest, FindsStatusRedirectLengthAndEndOfHead) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        bool redirect;
        bool hasLength;
        // Kept as 64 bits so lengths over 4 GiB survive. A negative value reads as 0 and an
        // overlong one as HTTP_MAX_CONTENT_LENGTH, both with hasLength set.
        uint64_t length;
        int bodyOffset;
    } cases[] = {
        {"length then body", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\nFLV", 200, false, true,
         1234, 41},
        {"length as last line", "HTTP/1.1 200 OK\r\nX: y\r\nContent-Length: 77\r\n\r\n", 200, false,
         true, 77, 45},
        {"no length", "HTTP/1.0 200 OK\r\nServer: s\r\n\r\n", 200, false, false, 0, 30},
        {"redirect whatever the status", "HTTP/1.1 200 OK\r\nLocation: /x\r\n\r\n", 200, true,
         false, 0, 33},
        {"redirect at the last offset", "HTTP/1.1 302 Found\r\nLocation: ", 302, true, false, 0,
         -1},
        // Header names are case-insensitive and need no blank after the colon.
        {"lower-case location", "HTTP/1.1 302 Found\r\nlocation: /x\r\n\r\n", 302, true, false, 0,
         36},
        {"location without blank", "HTTP/1.1 302 Found\r\nLocation:/x\r\n\r\n", 302, true, false, 0,
         35},
        {"upper-case length", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:\t 60\r\n\r\n", 200, false, true,
         60, 40},
        // Only a whole name at the start of a line counts.
        {"content-location is no redirect",
         "HTTP/1.1 200 OK\r\nContent-Location: /v.flv\r\nContent-Length: 9\r\n\r\n", 200, false,
         true, 9, 64},
        {"a longer name ending in content-length is not the length",
         "HTTP/1.1 200 OK\r\nX-Original-Content-Length: 30000\r\nContent-Length: 60000\r\n\r\n",
         200, false, true, 60000, 76},
        {"names inside values do not count",
         "HTTP/1.1 200 OK\r\nX-Note: Location: a, Content-Length: 5\r\n\r\n", 200, false, false, 0,
         59},
        {"a folded line is no header", "HTTP/1.1 200 OK\r\nX: a\r\n Location: b\r\n\r\n", 200,
         false, false, 0, 39},
        {"the first of two lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 7\r\n\r\n", 200, false, true, 5,
         57},
        {"status of an error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\n",
         500, false, true, 3, 57},
        {"no status line", "Content-Length: 5\r\n\r\n", 0, false, false, 0, 21},
        {"head cut", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 200, false, true, 5, -1},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 200, false, true, 0,
         39},
        {"length beyond 4 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n", 200, false,
         true, 5000000000u, 47},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 200,
         false, true, HTTP_MAX_CONTENT_LENGTH, 57},
        {"header names in the body are body",
         "HTTP/1.1 200 OK\r\n\r\nLocation: x\r\nContent-Length: 9", 200, false, false, 0, 19},
        {"empty", "", 0, false, false, 0, -1},
    };
    for (const Case& c : cases) {
        const auto head =
            ParseHttpResponseHead(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(head.status, c.status) << c.name;
        EXPECT_EQ(head.redirect, c.redirect) << c.name;
        EXPECT_EQ(head.hasLength, c.hasLength) << c.name;
        EXPECT_EQ(head.contentLength, c.length) << c.name;
        EXPECT_EQ(head.bodyOffset, c.bodyOffset) << c.name;
    }
}

// A valid range needs the bytes unit in any letter case, first no greater than last, and last
// below a numeric total. A '*' total is accepted and reported as 0. A '*' range, a missing total
// or an empty value leave the range invalid.
TEST(HttpResponseHeadTest, ReadsTheContentRangeOfAPartialAnswer) {
    struct Case {
        const char* value;
        bool valid;
        uint64_t first, last, total;
    } cases[] = {
        {"bytes 100-199/1000", true, 100, 199, 1000},
        {" BYTES 0-0/1", true, 0, 0, 1},
        {"bytes 5-9/*", true, 5, 9, 0},
        {"bytes 100-99/1000", false, 0, 0, 0},    // last before first
        {"bytes 100-1000/1000", false, 0, 0, 0},  // last beyond the total
        {"bytes */1000", false, 0, 0, 0},         // an unsatisfied range
        {"items 1-2/3", false, 0, 0, 0},
        {"bytes 1-2", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string head =
            std::string("HTTP/1.1 206 Partial Content\r\ncontent-range:") + c.value + "\r\n\r\n";
        const auto parsed =
            ParseHttpResponseHead(reinterpret_cast<const uint8_t*>(head.data()), head.size());
        EXPECT_EQ(parsed.status, 206);
        EXPECT_EQ(parsed.range.valid, c.valid) << c.value;
        if (c.valid) {
            EXPECT_EQ(parsed.range.first, c.first) << c.value;
            EXPECT_EQ(parsed.range.last, c.last) << c.value;
            EXPECT_EQ(parsed.range.total, c.total) << c.value;
        }
    }
}

// Chunked counts when it is one of the comma-separated codings on any Transfer-Encoding line, in
// any case, with blanks or parameters after it. A longer word, a prefixed header name or the same
// text inside another header's value does not count.
TEST(HttpResponseHeadTest, TellsAChunkedBody) {
    struct Case {
        const char* headers;
        bool chunked;
    } cases[] = {
        {"Transfer-Encoding: chunked\r\n", true},
        {"transfer-encoding:CHUNKED\r\n", true},
        {"Transfer-Encoding: gzip, chunked\r\n", true},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding:  chunked ; x=1\r\n", true},
        {"Transfer-Encoding: identity\r\n", false},
        {"Transfer-Encoding: chunkedx\r\n", false},
        {"X-Transfer-Encoding: chunked\r\n", false},
        {"X-Note: Transfer-Encoding: chunked\r\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The Transfer-Encoding line after the blank line is body text and must not turn a false
        // case true.
        const std::string head = std::string("HTTP/1.1 200 OK\r\n") + c.headers +
                                 "Content-Length: 500\r\n\r\n" + "Transfer-Encoding: chunked\r\n";
        const auto parsed =
            ParseHttpResponseHead(reinterpret_cast<const uint8_t*>(head.data()), head.size());
        EXPECT_EQ(parsed.chunked, c.chunked) << c.headers;
        // The head itself reports what it says; the client drops the length of a chunked body.
        EXPECT_EQ(parsed.contentLength, 500u) << c.headers;
    }
}

class SocketHttpGetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 300 ms read timeout keeps the silent and failing servers from slowing the tests.
        tuning_.CONNECTION_READ_TIMEOUT = 300;
        previous_ =
            SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
                messages_.push_back(caption + ": " + text);
            });
    }
    void TearDown() override {
        SetMessageBoxHandler(previous_);
        // A successful get leaves its socket open for the caller, so the fixture closes it.
        if (response_.socket >= 0) close(response_.socket);
    }
    static std::vector<uint8_t> Body(size_t n) {
        std::vector<uint8_t> body(n);
        // Binary bytes that vary with position and include zeros, unlike the letters of the page
        // tests.
        for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 7 + 3);
        return body;
    }
    int Get(const std::string& url) {
        // Closing the last answer's socket first means each check on the socket sees only this
        // call's result.
        if (response_.socket >= 0) close(response_.socket);
        return SocketHttpGet(tuning_, url.c_str(), &response_);
    }

    // Starts from the defaults; each test changes single fields.
    TuningConfig tuning_ = TuningDefaults();
    SocketHttpResponse response_;
    std::vector<std::string> messages_;
    MessageBoxHandler previous_;
};

TEST_F(SocketHttpGetTest, SendsTheRequestTextAndHandsOnTheBodyBytesOfTheHeadReceive) {
    const auto body = Body(5000);
    FaultHttpServer server(body);
    ASSERT_TRUE(server.Ok());
    // Zero means the head was accepted and the socket left open for the rest of the body.
    ASSERT_EQ(Get(server.Url("/media/clip.flv?k=v")), 0);
    EXPECT_GE(response_.socket, 0);
    EXPECT_EQ(response_.contentLength, 5000u);
    // The server sends the head with the first 600 body bytes; more may have followed in time for
    // the one receive of at most 1,023 bytes.
    const uint32_t count = response_.leftoverCount;
    ASSERT_GE(count, 600u);
    ASSERT_LE(count, HTTP_HEAD_RECEIVE_MAX);
    // The leftover bytes are the body's start, with no part of the head mixed in.
    EXPECT_EQ(std::vector<uint8_t>(response_.leftover, response_.leftover + count),
              std::vector<uint8_t>(body.begin(), body.begin() + count));
    // The Host line names the host without its port.
    EXPECT_EQ(server.LastRequest(), ExpectedRequest("/media/clip.flv?k=v", "127.0.0.1"));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SocketHttpGetTest, ResultCodesOfTheResponseHead) {
    struct Case {
        FaultHttpServer::Mode mode;
        int result;
        uint32_t length;
    } cases[] = {
        {FaultHttpServer::Mode::NotFound, 0, 3000},  // a 404 with a body is a stream
        {FaultHttpServer::Mode::NoContentLength, 0, 0},
        {FaultHttpServer::Mode::SplitHead, ERR_NET_RESPONSE, 0},
        {FaultHttpServer::Mode::LongHead, ERR_NET_RESPONSE, 3000},
        {FaultHttpServer::Mode::Redirect, -1, 0},
    };
    for (const Case& c : cases) {
        FaultHttpServer server(Body(3000), c.mode);
        ASSERT_TRUE(server.Ok());
        // NotFound still gives 0, because a status alone does not fail an answer with a body.
        // SplitHead and LongHead give ERR_NET_RESPONSE, and Redirect gives -1.
        EXPECT_EQ(Get(server.Url()), c.result) << static_cast<int>(c.mode);
        // Only a successful result leaves a socket open.
        EXPECT_EQ(response_.socket >= 0, c.result == 0);
        if (c.mode != FaultHttpServer::Mode::LongHead) {
            EXPECT_EQ(response_.contentLength, c.length) << static_cast<int>(c.mode);
        }
    }
    // Across the five cases, exactly one message box is raised, with this caption and text.
    EXPECT_EQ(messages_, std::vector<std::string>{"Zy: Video information not available!!!"});
}

TEST_F(SocketHttpGetTest, UnusableAddressesAndConnectFailures) {
    // A port nobody listens on.
    const int port = ClosedLocalPort();
    ASSERT_GT(port, 0);
    const std::string closedPort = "http://127.0.0.1:" + std::to_string(port);

    struct Case {
        std::string url;
        int result;
    } cases[] = {
        {closedPort + "/v.flv", ERR_NET_CONNECT},
        {"http://nonexistent.invalid/v.flv", -1},
        {"http://1nonexistent.invalid/v.flv",
         -1},              // starts with a digit: not a name, not an address
        {closedPort, -1},  // no path
        {"127.0.0.1/v.flv", -1},
        {"http://127.0.0.1:99999/v.flv", -1},
        {"http://127.0.0.1/" + std::string(1100, 'p'), -1},
        {"http://127.0.0.1:1/" + std::string(490, 'p'),
         ERR_NET_CONNECT},  // still fits: connect attempted
    };
    // Every case leaves no open socket. Only the closed port and the long path that still fits
    // reach a connect and give ERR_NET_CONNECT; the rest fail earlier with -1. For the fitting
    // one, the slash, 490 path bytes and the 9-byte host make 500, or 1019 with the fixed text.
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.url), c.result) << c.url.substr(0, 60);
        EXPECT_LT(response_.socket, 0);
    }
    // Address and connect failures raise no message box.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SocketHttpGetTest, ASilentServerIsReceivedFromOncePlusTheRetries) {
    FaultHttpServer server(Body(100), FaultHttpServer::Mode::SilentHead);
    tuning_.CONNECTION_READ_TIMEOUT = 200;
    // Each receive waits the 200 ms read timeout, so the call lasts about retries + 1 timeouts: at
    // least 180 ms for 0 retries and 540 ms for 2. The upper bound allows 1.5 s beyond 200 ms per
    // try.
    for (int retries : {0, 2}) {
        tuning_.LOOP_TCP_NO_OF_TIMES = retries;
        const uint32_t start = GetTickCountMs();
        EXPECT_EQ(Get(server.Url()), ERR_NET_RESPONSE);
        const uint32_t elapsed = GetTickCountMs() - start;
        EXPECT_GE(elapsed, 180u * static_cast<uint32_t>(retries + 1)) << retries;
        EXPECT_LT(elapsed, 200u * static_cast<uint32_t>(retries + 1) + 1500u) << retries;
    }
}

}  // namespace
