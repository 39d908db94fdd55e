#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "net/PageDownloader.h"
#include "platform/Connectivity.h"
#include "support/FaultHttpServer.h"

namespace {

// Records what it was asked for, and how many connections the server had seen by then.
class RecordingConnectivity : public Connectivity {
  public:
    explicit RecordingConnectivity(const FaultHttpServer& server, uint32_t result)
        : server_(server), result_(result) {}
    uint32_t Connect(const std::string& address) override {
        std::lock_guard lock(mutex_);
        asked.push_back({address, server_.Connections()});
        return result_;
    }

    struct Ask {
        std::string address;
        int connectionsBefore;
    };
    std::vector<Ask> asked;

  private:
    std::mutex mutex_;
    const FaultHttpServer& server_;
    uint32_t result_;
};

// Uninstalls the connectivity whatever the test's outcome: it lives on the test's stack.
struct Installed {
    explicit Installed(Connectivity* connectivity) { SetConnectivity(connectivity); }
    ~Installed() { SetConnectivity(nullptr); }
};

bool Download(const std::string& address) {
    return DownloadToMemory(Tuning{}, address.c_str()).has_value();
}

}  // namespace

// Each download asks for its own address (cut at 1,024 characters) before it connects, and a
// refusal is only advice: the download goes ahead.
TEST(PageConnectivity, EveryDownloadAsksForItsAddressFirst) {
    FaultHttpServer server(std::vector<uint8_t>(100, 'x'));
    ASSERT_TRUE(server.Ok());
    const std::string shortAddress = server.Url("/GetHomePage.php");
    const std::string longAddress = server.Url("/page?q=" + std::string(1500, 'a'));
    const struct {
        const char* name;
        uint32_t result;
    } cases[] = {{"connected", 0}, {"refused", 0x80004005u}};
    for (const auto& c : cases) {
        RecordingConnectivity connectivity(server, c.result);
        const Installed installed(&connectivity);
        const int before = server.Connections();
        EXPECT_TRUE(Download(shortAddress)) << c.name;
        EXPECT_TRUE(Download(longAddress)) << c.name;
        ASSERT_EQ(connectivity.asked.size(), 2u) << c.name;
        EXPECT_EQ(connectivity.asked[0].address, shortAddress) << c.name;
        EXPECT_EQ(connectivity.asked[0].connectionsBefore, before) << c.name;
        EXPECT_EQ(connectivity.asked[1].address, longAddress.substr(0, 1024)) << c.name;
        EXPECT_EQ(connectivity.asked[1].connectionsBefore, before + 1) << c.name;
    }
}

TEST(PageConnectivity, NothingIsAskedOnceUninstalled) {
    FaultHttpServer server(std::vector<uint8_t>(100, 'x'));
    ASSERT_TRUE(server.Ok());
    RecordingConnectivity connectivity(server, 0);
    { const Installed installed(&connectivity); }
    EXPECT_TRUE(Download(server.Url("/help.html")));
    EXPECT_TRUE(connectivity.asked.empty());
}

// No network at all: the download fails at once as unreachable, without a connection attempt.
TEST(PageConnectivity, NoNetworkFailsAtOnceWithoutConnecting) {
    FaultHttpServer server(std::vector<uint8_t>(100, 'x'));
    ASSERT_TRUE(server.Ok());
    RecordingConnectivity connectivity(server, kConnectNoNetwork);
    const Installed installed(&connectivity);
    const MemoryDownload answer = DownloadToMemoryExplained(Tuning{}, server.Url("/a.php").c_str());
    EXPECT_FALSE(answer.body.has_value());
    EXPECT_EQ(answer.failure, DownloadFailure::Unreachable);
    EXPECT_EQ(server.Connections(), 0);
}
