// The demo service read by the client's own code: its tuning file parses to the defaults, and the
// stream location it resolves opens on the socket transport with the whole FLV behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "net/PageDownloader.h"
#include "net/SocketHttpGet.h"
#include "service/ServiceHarness.h"
#include "stream/TuningConfig.h"

namespace {

class ServiceWithClient : public ::testing::Test {
  protected:
    void SetUp() override {
        content_ = dir_.Path() + "/content";
        WriteFile(content_ + "/catalog.txt", "c|Channel|v1|A Video|3\n");
        std::string pattern;
        for (int i = 0; i < 200000; ++i) pattern += static_cast<char>(i * 7 + i / 256);
        video_ = FakeFlv(pattern);
        WriteFile(content_ + "/videos/v1.flv", video_);
        ASSERT_TRUE(service_.Start({"--port", "0", "--content", content_})) << service_.Output();
        base_ = "http://127.0.0.1:" + std::to_string(service_.Port()) + "/qelomedia3.0";
    }

    std::string Download(const std::string& address) {
        return DownloadToMemory(tuning_, address.c_str()).value_or("<failed>");
    }

    Tuning tuning_;
    TempDir dir_;
    std::string content_, video_, base_;
    ServiceProcess service_;
};

TEST_F(ServiceWithClient, ConfigFileGivesEveryDefaultButTheDesktopValues) {
    for (int transport : {0, 2}) {
        SCOPED_TRACE(transport);
        tuning_.values.USE_TCP_BASED = transport;
        std::string text =
            Download(base_ + "/config.php?platform=Linux&oeminfo=&appregkey=1&version=3");
        TuningConfig defaults = TuningDefaults();
        defaults.SKIP_NO_OF_FRAMES = 1;              // a desktop draws every frame
        defaults.INTERNET_BUFFER_READ_SIZE = 16384;  // and reads 16 KB at a time
        // Every field off its default, so each one has to come from the file.
        Tuning read;
        std::memset(&read.values, 0x55, sizeof(read.values));
        ApplyTuningText(text.c_str(), read);
        EXPECT_EQ(std::memcmp(&read.values, &defaults, sizeof(defaults)), 0) << text;
    }
}

TEST_F(ServiceWithClient, ResolvedLocationStreamsTheWholeFlvOverTheSocketTransport) {
    for (int transport : {0, 2}) {
        SCOPED_TRACE(transport);
        tuning_.values.USE_TCP_BASED = transport;
        std::string location = Download(base_ + "/getflvpath.php?link=v1");
        ASSERT_EQ(location, base_ + "/videos/v1.flv");
        // An unknown video gives a failed or empty download (the socket transport does not look at
        // the status), which the client reports as removed.
        std::string unknown = Download(base_ + "/getflvpath.php?link=v2");
        EXPECT_TRUE(unknown == "<failed>" || unknown.empty()) << unknown;

        SocketHttpResponse response;
        ASSERT_EQ(SocketHttpGet(tuning_.values, location.c_str(), &response), 0);
        EXPECT_EQ(response.contentLength, video_.size());
        std::string body(reinterpret_cast<const char*>(response.leftover), response.leftoverCount);
        char buffer[16384];
        while (body.size() < video_.size()) {
            ssize_t n = recv(response.socket, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            body.append(buffer, static_cast<size_t>(n));
        }
        close(response.socket);
        EXPECT_TRUE(body == video_) << "got " << body.size() << " bytes";
    }
}

TEST_F(ServiceWithClient, PlaylistHeadsDownloadAsPageStarts) {
    for (const char* page : {"/Playlist.php", "/GetCSSforPlaylist.php"}) {
        std::string head = Download(base_ + page);
        EXPECT_EQ(head.rfind("<html>", 0), 0u) << page;
        EXPECT_NE(head.find(".rowclass{"), std::string::npos) << page;
    }
}

}  // namespace
