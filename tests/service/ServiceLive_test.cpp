// The demo service's live stream, read off the wire: offered on the home page and by the stream
// location, an endless chunked FLV that opens like a live server's (no duration, decoder set-up
// once, a key frame first), paced by the clock with time stamps rising across laps, and a service
// that stops promptly under a reading client.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "net/ChunkedBody.h"
#include "service/ServiceHarness.h"
#include "support/TestMedia.h"

namespace {

uint32_t Be24(const std::string& s, size_t at) {
    return (uint32_t{static_cast<uint8_t>(s[at])} << 16) |
           (uint32_t{static_cast<uint8_t>(s[at + 1])} << 8) | static_cast<uint8_t>(s[at + 2]);
}

struct FlvWalk {
    bool header = false;
    std::string metadata;
    int tags = 0;
    bool firstVideoIsKey = false;
    bool ordered = true;  // media time stamps never fall (beyond the audio/video interleave)
    uint32_t maxMs = 0;
};

// The whole tags of an FLV byte string.
FlvWalk Walk(const std::string& flv) {
    FlvWalk walk;
    walk.header = flv.size() >= 13 && flv.compare(0, 3, "FLV") == 0;
    if (!walk.header) return walk;
    bool videoSeen = false;
    for (size_t at = 13; at + 11 <= flv.size();) {
        const uint32_t size = Be24(flv, at + 1);
        if (at + 11 + size + 4 > flv.size()) break;
        const auto type = static_cast<uint8_t>(flv[at]);
        const uint32_t ms = Be24(flv, at + 4) | (uint32_t{static_cast<uint8_t>(flv[at + 7])} << 24);
        if (type == 18 && walk.tags == 0) walk.metadata = flv.substr(at + 11, size);
        if (type == 9 && !videoSeen) {
            videoSeen = true;
            walk.firstVideoIsKey = (static_cast<uint8_t>(flv[at + 11]) >> 4) == 1;
        }
        if (type == 8 || type == 9) {
            if (ms + 100 < walk.maxMs) walk.ordered = false;
            if (ms > walk.maxMs) walk.maxMs = ms;
        }
        ++walk.tags;
        at += 11 + size + 4;
    }
    return walk;
}

class ServiceLive : public ::testing::Test {
  protected:
    void SetUp() override {
        // A one-second video: two seconds of reading cross a lap.
        const std::string video = MakeFlv("service-live-1s.flv", 1.0, "160x120");
        ASSERT_FALSE(video.empty());
        content_ = dir_.Path() + "/content";
        WriteFile(content_ + "/catalog.txt", "c|Channel|v1|A Video|1\n");
        WriteFile(content_ + "/videos/v1.flv", ReadFile(video));
        ASSERT_TRUE(service_.Start({"--port", "0", "--content", content_})) << service_.Output();
        base_ = "http://127.0.0.1:" + std::to_string(service_.Port()) + "/qelomedia3.0";
    }

    TempDir dir_;
    std::string content_, base_;
    ServiceProcess service_;
};

TEST_F(ServiceLive, TheHomePageAndTheStreamLocationOfferIt) {
    const HttpAnswer home = HttpGetUrl(base_ + "/GetHomePage.php");
    ASSERT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("href=\"qeloplay:live|Zy+TV\" class=hrefclass><b>Live</b>"),
              std::string::npos)
        << home.body;
    const HttpAnswer location = HttpGetUrl(base_ + "/getflvpath.php?link=live");
    ASSERT_EQ(location.status, 200);
    EXPECT_EQ(location.body, base_ + "/live/stream.flv");
}

TEST_F(ServiceLive, AnEndlessChunkedStreamPacedByTheClock) {
    const int fd = ConnectLoopback(service_.Port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /qelomedia3.0/live/stream.flv HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    const int64_t start = NowMs();
    std::string raw;
    std::string flv;
    ChunkedBody chunks;
    size_t bodyAt = std::string::npos;
    while (NowMs() - start < 2500) {
        char buffer[16384];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        raw.append(buffer, static_cast<size_t>(n));
        if (bodyAt == std::string::npos) {
            const size_t end = raw.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            bodyAt = end + 4;
        }
        std::string piece = raw.substr(bodyAt);
        bodyAt = raw.size();
        const size_t data = chunks.Decode(reinterpret_cast<uint8_t*>(piece.data()), piece.size());
        flv.append(piece.data(), data);
    }
    const int64_t elapsed = NowMs() - start;
    close(fd);
    const HttpAnswer head = ParseAnswer(raw.substr(0, raw.find("\r\n\r\n") + 4));
    ASSERT_EQ(head.status, 200) << raw.substr(0, 300);
    EXPECT_EQ(head.Header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(head.Header("Content-Length"), "");
    EXPECT_FALSE(chunks.Failed());
    EXPECT_FALSE(chunks.Done());

    const FlvWalk walk = Walk(flv);
    ASSERT_TRUE(walk.header);
    ASSERT_FALSE(walk.metadata.empty());
    EXPECT_NE(walk.metadata.find("onMetaData"), std::string::npos);
    EXPECT_EQ(walk.metadata.find("duration"), std::string::npos);
    EXPECT_TRUE(walk.firstVideoIsKey);
    EXPECT_TRUE(walk.ordered);
    // Past the one-second lap, yet never far ahead of the clock: paced, not sent at once.
    EXPECT_GT(walk.maxMs, 1500u);
    EXPECT_LE(walk.maxMs, static_cast<uint64_t>(elapsed) + 500);
}

TEST_F(ServiceLive, StopsPromptlyUnderAReadingClient) {
    const int fd = ConnectLoopback(service_.Port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /qelomedia3.0/live/stream.flv HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    char buffer[4096];
    ASSERT_GT(recv(fd, buffer, sizeof buffer, 0), 0);
    int elapsedMs = 0;
    EXPECT_EQ(service_.StopWith(SIGTERM, 5000, &elapsedMs), 0);
    EXPECT_LT(elapsedMs, 1500);
    close(fd);
}

}  // namespace
