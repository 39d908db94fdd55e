#include "net/TuningFileLoader.h"

#include <gtest/gtest.h>

#include "net/PageDownloader.h"
#include "net/ServerList.h"
#include "stream/TuningConfig.h"
#include "support/ClosedLocalPort.h"
#include "support/FaultHttpServer.h"
#include "support/ScratchFolder.h"

namespace {

void UseServer(const std::string& base) {
    ResetServerListForTesting({{base, base, base, base}, {}});
    SetFailedDownloadsForTesting(0);
}

}  // namespace

TEST(TuningFileLoader, ReadsFetchesOrKeepsTheDefaults) {
    const std::string served = "USE_TCP_BASED;0;\r\nSKIP_NO_OF_FRAMES;2;\r\n";
    FaultHttpServer server(std::vector<uint8_t>(served.begin(), served.end()));
    const std::string live = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedLocalPort());

    Tuning tuning;
    {  // An empty config.db: nothing fetched, the defaults stand.
        ScratchProgramFolder folder;
        folder.Write("config.db", "");
        UseServer(live);
        tuning.values.SKIP_NO_OF_FRAMES = 9;
        EXPECT_EQ(LoadTuningConfig(tuning, "1_2_3_4"), 0);
        EXPECT_EQ(tuning.values.SKIP_NO_OF_FRAMES, 1);
        EXPECT_EQ(server.Connections(), 0);
    }
    {  // Missing: fetched once with the configuration query and stored exactly as received.
        ScratchProgramFolder folder;
        UseServer(live);
        EXPECT_EQ(LoadTuningConfig(tuning, "1_2_3_4"), 0);
        EXPECT_EQ(tuning.values.USE_TCP_BASED, 0);
        EXPECT_EQ(tuning.values.SKIP_NO_OF_FRAMES, 2);
        EXPECT_EQ(folder.Read("config.db"), served);
        EXPECT_EQ(
            server.LastRequest().rfind("GET /qelomedia3.0/config.php?platform=Linux&oeminfo=", 0),
            0u);
        EXPECT_NE(server.LastRequest().find("&appregkey=1%5F2%5F3%5F4&version=3 HTTP/1.1"),
                  std::string::npos);
        // Present now: the next start reads it and does not ask again.
        const int connections = server.Connections();
        EXPECT_EQ(LoadTuningConfig(tuning, "1_2_3_4"), 0);
        EXPECT_EQ(server.Connections(), connections);
    }
    {  // Service down: defaults, no file, and the next start tries again.
        ScratchProgramFolder folder;
        UseServer(dead);
        EXPECT_EQ(LoadTuningConfig(tuning, "1_2_3_4"), -1);
        EXPECT_EQ(tuning.values.USE_TCP_BASED, 1);
        EXPECT_FALSE(folder.Exists("config.db"));
    }
    ResetServerListForTesting(BuiltInServerDefaults());
}
