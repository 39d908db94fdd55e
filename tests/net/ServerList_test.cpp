/*
 * Checks the server list, which picks the service address from the global failure counter. The
 * first four failures walk the fallback servers; the fifth makes the list refill from the index
 * locations, store the list file under playlists and move to that file's first usable server. Each
 * test installs its own defaults through UseServers, which resets the list and gives it the test's
 * tuning. TearDown restores the built-in defaults so later tests see the normal list. Message
 * boxes are collected in messages_ so tests can count them, and the stored previous page and
 * one-time image fetching are covered too.
 */
#include "net/ServerList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "net/PageDownloader.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "settings/SettingsStore.h"
#include "stream/TuningConfig.h"
#include "support/ClosedLocalPort.h"
#include "support/FaultHttpServer.h"
#include "support/ScratchFolder.h"

namespace {

// A local address with no listener, so any request to it fails to connect.
std::string ClosedServer() { return "http://127.0.0.1:" + std::to_string(ClosedLocalPort()); }

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class ServerListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The client transport, the one whose failures are counted and so move the list along.
        tuning_.values.USE_TCP_BASED = 0;
        tuning_.values.ENABLE_TIMEOUT_OPTION = 1;
        tuning_.values.CONNECTION_OPEN_TIMEOUT = 2000;
        tuning_.values.CONNECTION_READ_TIMEOUT = 2000;
        SetFailedDownloadsForTesting(0);
        // The previous handler is kept so TearDown can put it back.
        previous_ =
            SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
                messages_.push_back(caption + ": " + text);
            });
    }
    void TearDown() override {
        SetMessageBoxHandler(previous_);
        // List state is global and outlives the test, so it returns to the built-in defaults.
        ResetServerListForTesting(BuiltInServerDefaults());
    }

    // The list of `defaults`, downloading with the test's tuning as the application's would.
    void UseServers(const ServerDefaults& defaults) {
        ResetServerListForTesting(defaults);
        // Index downloads then use this tuning, here the fixture's two-second timeouts.
        SetServerListTuning(tuning_);
    }

    // A page request as the program makes it: fails against a dead server and so moves on.
    bool RequestPage() { return DownloadToMemory(tuning_, PageUrl(PAGE_HELP).c_str()).has_value(); }

    Tuning tuning_;
    ScratchProgramFolder folder_;
    std::vector<std::string> messages_;
    MessageBoxHandler previous_;
};

}  // namespace

TEST_F(ServerListTest, BuiltInDefaultsHaveTheirFixedCounts) {
    const ServerDefaults defaults = BuiltInServerDefaults();
    // The four fallbacks cover failure counts 0 to 3 before the index locations are needed.
    EXPECT_EQ(defaults.fallbackServers.size(), 4u);
    EXPECT_EQ(defaults.indexLocations.size(), 18u);
    for (const auto& location : defaults.indexLocations)
        EXPECT_TRUE(location.ends_with("/idx")) << location;
}

TEST_F(ServerListTest, FailuresMoveThroughFallbacksThenTheIndexLocations) {
    FaultHttpServer live(Bytes("<html>help</html>"));
    const std::string liveServer = "http://127.0.0.1:" + std::to_string(live.Port());
    const std::string deadListed = ClosedServer();
    // Mixed line ends, a token too short to be a server and a trailing blank exercise the list
    // file parser.
    const std::string list = liveServer + "\r\nab\n" + deadListed + " \n";
    FaultHttpServer index(Bytes(list));
    ServerDefaults defaults;
    for (int i = 0; i < 4; ++i) defaults.fallbackServers.push_back(ClosedServer());
    defaults.indexLocations = {ClosedServer() + "/idx", index.Url("/idx")};
    UseServers(defaults);

    // Each failed page request adds one failure, and the next count selects the next fallback.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CurrentServer(), defaults.fallbackServers[i]);
        EXPECT_FALSE(RequestPage());
        EXPECT_EQ(FailedDownloads(), static_cast<uint32_t>(i + 1));
    }
    // The fifth request refills the list from the index locations (the dead first one is skipped)
    // and lands on the first server of the fresh list.
    EXPECT_TRUE(RequestPage());
    EXPECT_EQ(CurrentServer(), liveServer);
    EXPECT_EQ(PageUrl(PAGE_HOME), liveServer + "/qelomedia3.0/GetHomePage.php");
    EXPECT_EQ(folder_.Read("playlists/idx"), list);  // stored exactly as received
    EXPECT_TRUE(messages_.empty());

    // A restart reads the fallbacks first, then the file's usable tokens ("ab" is too short).
    UseServers(defaults);
    SetFailedDownloadsForTesting(0);
    // The server is chosen from the failure count alone. Count 0 gives the first fallback, 4 the
    // stored file's first usable token and 5 the next one, so 'ab' was skipped.
    EXPECT_EQ(CurrentServer(), defaults.fallbackServers[0]);
    SetFailedDownloadsForTesting(4);
    EXPECT_EQ(CurrentServer(), liveServer);
    SetFailedDownloadsForTesting(5);
    EXPECT_EQ(CurrentServer(), deadListed);
}

TEST_F(ServerListTest, WithEveryIndexFailingTheRequestEndsWithAClearFailure) {
    ServerDefaults defaults;
    for (int i = 0; i < 4; ++i) defaults.fallbackServers.push_back(ClosedServer());
    // Every index location refuses too, so the refill finds no list at all.
    for (int i = 0; i < 18; ++i) defaults.indexLocations.push_back(ClosedServer() + "/idx");
    UseServers(defaults);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(RequestPage());
    // All 18 locations are tried; refused connections keep that well under 20 seconds.
    const uint32_t start = GetTickCountMs();
    // With nothing left to try, the current server is empty.
    EXPECT_EQ(CurrentServer(), "");
    EXPECT_LT(GetTickCountMs() - start, 20000u);
    EXPECT_FALSE(RequestPage());  // an address without a server fails at once
    // Exactly one message box reports that no server is available, even after the further request.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], std::string("Qelo Zy: ") + NO_SERVER_MESSAGE);
}

TEST_F(ServerListTest, PreviousPageIsStoredRelativeAndUsedOnce) {
    // The first fallback is the current server, so addresses under it can be stored relative.
    ServerDefaults defaults{{"http://svc.example:8380", "http://b", "http://c", "http://d"}, {}};
    UseServers(defaults);
    SettingsStore settings;
    struct Case {
        std::string stored;    // what SetPrevUrl is given
        std::string kept;      // what the settings file holds
        std::string reopened;  // what GetPrevUrl gives
    } cases[] = {
        {"http://svc.example:8380/qelomedia3.0/GetNewChannels.php?x=1", "/GetNewChannels.php?x=1",
         "http://svc.example:8380/qelomedia3.0/GetNewChannels.php?x=1"},
        {"http://other.example/qelomedia3.0/help.html",
         "http://other.example/qelomedia3.0/help.html",
         "http://other.example/qelomedia3.0/help.html"},
        {"favlist", "favlist", "favlist"},
    };
    for (const auto& c : cases) {
        // An address under the current server's /qelomedia3.0 keeps only what follows that prefix;
        // any other text is stored whole.
        SetPrevUrl(settings, c.stored);
        EXPECT_EQ(settings.ReadValue("QeloPrevUrl"), c.kept);
        EXPECT_EQ(GetPrevUrl(settings), c.reopened);
        EXPECT_EQ(GetPrevUrl(settings), "");  // cleared after one use
    }
}

TEST_F(ServerListTest, ListFileTokensAreBoundedByTheTable) {
    std::string file;
    // Each host token is followed by 'x', too short to count, so the host tokens land at
    // consecutive indexes.
    for (int i = 0; i < 100; ++i) file += "http://host" + std::to_string(i) + ".example " + "x ";
    file += std::string(200, 'y');
    folder_.Write("playlists/idx", file);
    ServerDefaults defaults{{"http://a1", "http://a2", "http://a3", "http://a4"}, {}};
    UseServers(defaults);
    // Indexes 0 to 3 are the fallbacks and 4 to 63 are host0 to host59, so the table ends at 64
    // entries. The rest of the file, including the 200-byte token, is dropped.
    EXPECT_STREQ(GetServer(0), "http://a1");
    EXPECT_STREQ(GetServer(4), "http://host0.example");
    EXPECT_STREQ(GetServer(5), "http://host1.example");
    EXPECT_STREQ(GetServer(63), "http://host59.example");
    EXPECT_EQ(GetServer(64), nullptr);
}

TEST_F(ServerListTest, ImagesAreFetchedOncePerRunAndNeverOverAnExistingFile) {
    FaultHttpServer server(Bytes("GIF89a-bytes"));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // Every entry points at the same local server, so whichever is current serves the image.
    UseServers({{base, base, base, base}, {}});
    EnsureImage("buff.gif");
    EXPECT_EQ(folder_.Read("images/buff.gif"), "GIF89a-bytes");
    // The image is requested under /qelomedia3.0/ on the current server.
    EXPECT_EQ(server.LastRequest().rfind("GET /qelomedia3.0/buff.gif ", 0), 0u);
    const int connections = server.Connections();
    // Removing the file shows the repeat is skipped by a per-run record, not by finding the file.
    std::remove((folder_.Path() + "images/buff.gif").c_str());
    EnsureImage("buff.gif");  // done for this run
    EXPECT_EQ(server.Connections(), connections);
    folder_.Write("images/Delete.gif", "mine");
    // An existing file is not overwritten, even for a name not yet fetched this run.
    EnsureImage("Delete.gif");  // exists: nothing fetched
    EXPECT_EQ(server.Connections(), connections);
    EXPECT_EQ(folder_.Read("images/Delete.gif"), "mine");
}
