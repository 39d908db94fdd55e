// Range requests on the demo service's videos: what a resuming client asks for and what careless
// or hostile clients ask for. Every answer's Content-Length must match the bytes that follow.
#include <gtest/gtest.h>

#include "service/ServiceHarness.h"
#include "support/RandomBytes.h"

namespace {

constexpr size_t kSize = 668586;
const std::string kVideo = "/qelomedia3.0/videos/v.flv";

struct Part {
    size_t first, last;
};

HttpAnswer Ask(int port, const std::string& method, const std::string& target,
               const std::string& extraHeaders) {
    return SendRaw(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                             "Connection: close\r\n\r\n");
}

// Splits a multipart/byteranges body into its parts' header blocks and contents; false when the
// body is not delimited as RFC 2046 requires.
bool SplitMultipart(const std::string& body, const std::string& boundary,
                    std::vector<std::pair<std::string, std::string>>* parts) {
    const std::string first = "--" + boundary + "\r\n";
    const std::string delimiter = "\r\n--" + boundary;
    if (body.compare(0, first.size(), first) != 0) return false;
    size_t at = first.size();
    while (true) {
        size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) return false;
        size_t next = body.find(delimiter, headEnd + 4);
        if (next == std::string::npos) return false;
        parts->emplace_back(body.substr(at, headEnd + 2 - at),
                            body.substr(headEnd + 4, next - headEnd - 4));
        at = next + delimiter.size();
        if (body.compare(at, 4, "--\r\n") == 0) return at + 4 == body.size();
        if (body.compare(at, 2, "\r\n") != 0) return false;
        at += 2;
    }
}

class ServiceRanges : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new TempDir();
        std::string content = root_->Path() + "/content";
        video_ = new std::string(RandomBytes<std::string>(kSize, 9));
        WriteFile(content + kVideo.substr(std::string("/qelomedia3.0").size()), *video_);
        WriteFile(content + "/videos/empty.flv", "");
        service_ = new ServiceProcess();
        ASSERT_TRUE(service_->Start({"--port", "0", "--content", content})) << service_->Output();
    }
    static void TearDownTestSuite() {
        delete service_;
        delete video_;
        delete root_;
    }

    static TempDir* root_;
    static std::string* video_;
    static ServiceProcess* service_;
};

TempDir* ServiceRanges::root_ = nullptr;
std::string* ServiceRanges::video_ = nullptr;
ServiceProcess* ServiceRanges::service_ = nullptr;

TEST_F(ServiceRanges, AnswersFollowTheRangeRules) {
    const std::string total = "/" + std::to_string(kSize);
    const std::vector<Part> kWhole;  // status 200: the whole video
    struct Case {
        std::string range;  // the Range field's value; "" sends none
        int status;
        std::vector<Part> parts;  // what a 206 carries
    };
    const Case cases[] = {
        {"", 200, kWhole},
        {"bytes=0-99", 206, {{0, 99}}},
        {"bytes=100000-", 206, {{100000, kSize - 1}}},
        // Ends beyond the video are clamped to it.
        {"bytes=600000-800000", 206, {{600000, kSize - 1}}},
        {"bytes=0-99999999999999999999999", 206, {{0, kSize - 1}}},
        {"bytes=668585-", 206, {{kSize - 1, kSize - 1}}},
        {"bytes=-100", 206, {{kSize - 100, kSize - 1}}},
        {"bytes=-1000000", 206, {{0, kSize - 1}}},
        {"BYTES=5-9", 206, {{5, 9}}},
        // A start at or beyond the end cannot be satisfied.
        {"bytes=700000-800000", 416, kWhole},
        {"bytes=668586-", 416, kWhole},
        {"bytes=99999999999999999999999-", 416, kWhole},
        {"bytes=-0", 416, kWhole},
        {"bytes=700000-,-0", 416, kWhole},
        // A foreign unit, and what is not byte-range syntax, are ignored.
        {"items=0-9", 200, kWhole},
        {"bytes=9-0", 200, kWhole},
        {"bytes=abc", 200, kWhole},
        {"bytes=0-9;x", 200, kWhole},
        {"bytes 0-9", 200, kWhole},
        {"bytes=", 200, kWhole},
        // Several ranges: unsatisfiable ones dropped, overlapping and touching ones merged, the
        // rest in ascending order; one left is a single part.
        {"bytes=0-9,700000-", 206, {{0, 9}}},
        {"bytes=0-4, 2-9", 206, {{0, 9}}},
        {"bytes=0-4,5-9", 206, {{0, 9}}},
        {"bytes=0-9,100-109", 206, {{0, 9}, {100, 109}}},
        {"bytes=-10, ,0-9", 206, {{0, 9}, {kSize - 10, kSize - 1}}},
        {"bytes=600000-800000,0-0,10-20,15-30", 206, {{0, 0}, {10, 30}, {600000, kSize - 1}}},
        // So many ranges are not worth serving one by one.
        {"bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14,16-16,18-18,20-20,22-22,24-24,26-26,28-28,"
         "30-30,32-32",
         200, kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Range: " + c.range);
        HttpAnswer answer = Ask(service_->Port(), "GET", kVideo,
                                c.range.empty() ? std::string() : "Range: " + c.range + "\r\n");
        ASSERT_EQ(answer.status, c.status) << answer.head;
        EXPECT_EQ(answer.Header("Content-Length"), std::to_string(answer.body.size()));
        EXPECT_EQ(answer.Header("Accept-Ranges"), "bytes");
        if (c.status == 200) {
            EXPECT_TRUE(answer.body == *video_) << "not the whole video";
            EXPECT_EQ(answer.Header("Content-Range"), "");
        } else if (c.status == 416) {
            EXPECT_EQ(answer.body, "");
            EXPECT_EQ(answer.Header("Content-Range"), "bytes */" + std::to_string(kSize));
        } else if (c.parts.size() == 1) {
            const Part& p = c.parts[0];
            EXPECT_EQ(answer.Header("Content-Type"), "video/x-flv");
            EXPECT_EQ(answer.Header("Content-Range"),
                      "bytes " + std::to_string(p.first) + "-" + std::to_string(p.last) + total);
            EXPECT_TRUE(answer.body == video_->substr(p.first, p.last - p.first + 1))
                << "got " << answer.body.size() << " bytes";
        } else {
            static const std::string kType = "multipart/byteranges; boundary=";
            std::string type = answer.Header("Content-Type");
            ASSERT_EQ(type.compare(0, kType.size(), kType), 0) << type;
            EXPECT_EQ(answer.Header("Content-Range"), "");
            std::vector<std::pair<std::string, std::string>> parts;
            ASSERT_TRUE(SplitMultipart(answer.body, type.substr(kType.size()), &parts));
            ASSERT_EQ(parts.size(), c.parts.size());
            for (size_t i = 0; i < parts.size(); ++i) {
                const Part& p = c.parts[i];
                EXPECT_EQ(parts[i].first, "Content-Type: video/x-flv\r\nContent-Range: bytes " +
                                              std::to_string(p.first) + "-" +
                                              std::to_string(p.last) + total + "\r\n");
                EXPECT_TRUE(parts[i].second == video_->substr(p.first, p.last - p.first + 1))
                    << "part " << i;
            }
        }
    }
}

TEST_F(ServiceRanges, RangesApplyToGetsOfFilesAlone) {
    const int port = service_->Port();
    // HEAD announces the whole video and sends nothing.
    HttpAnswer head = Ask(port, "HEAD", kVideo, "Range: bytes=0-9\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(kSize));
    EXPECT_EQ(head.body, "");
    // Two Range fields are no valid request for ranges.
    HttpAnswer twice = Ask(port, "GET", kVideo, "Range: bytes=0-9\r\nRange: bytes=10-19\r\n");
    EXPECT_EQ(twice.status, 200);
    EXPECT_EQ(twice.body.size(), kSize);
    // An empty video has no bytes to cut.
    HttpAnswer empty = Ask(port, "GET", "/qelomedia3.0/videos/empty.flv", "Range: bytes=0-9\r\n");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.Header("Content-Length"), "0");
    // Pages are answered whole.
    HttpAnswer page = Ask(port, "GET", "/qelomedia3.0/help.html", "range: bytes=0-9\r\n");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, HttpGet(port, "/qelomedia3.0/help.html").body);
    EXPECT_GT(page.body.size(), 10u);
}

}  // namespace
