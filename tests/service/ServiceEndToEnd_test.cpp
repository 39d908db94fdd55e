// A video of the demo service, resolved through its stream-location page with the client's page
// downloader, plays to its end through the application's pipeline (qelozy-play).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "net/PageDownloader.h"
#include "service/ServiceHarness.h"
#include "stream/TuningConfig.h"
#include "support/TestMedia.h"

namespace {

// Downloads the resolver page with the client's own downloader under the given tuning. A failed
// download gives "", which fails the prefix check that follows.
std::string Resolve(const Tuning& tuning, const std::string& address) {
    return DownloadToMemory(tuning, address.c_str()).value_or(std::string());
}

// Finds `"key": number` in the player's output. A missing key gives -9999, which fails every check
// below.
int JsonInt(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex pattern("\"" + key + "\": (-?\\d+)");
    return std::regex_search(json, m, pattern) ? std::stoi(m[1].str()) : -9999;
}

}  // namespace

TEST(ServiceEndToEnd, AResolvedVideoPlaysToItsEnd) {
    const std::string flv = MakeFlv("service-e2e.flv", 4.0, "176x144", 15, 22050, 1, 700);
    ASSERT_FALSE(flv.empty());
    TempDir dir;
    const std::string content = dir.Path() + "/content";
    WriteFile(content + "/catalog.txt", "c|Channel|v1|Test Tone|4\n");
    WriteFile(content + "/videos/v1.flv", ReadFile(flv));
    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--port", "0", "--content", content})) << service.Output();
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Port()) + "/qelomedia3.0";

    // Both USE_TCP_BASED values must resolve and play.
    for (int transport : {0, 2}) {
        SCOPED_TRACE(transport);
        Tuning tuning;
        tuning.values.USE_TCP_BASED = transport;
        const std::string location = Resolve(tuning, base + "/getflvpath.php?link=v1");
        ASSERT_EQ(location.rfind("http://127.0.0.1:", 0), 0u) << location;

        int status = -1;
        const std::string config = dir.Path() + "/config" + std::to_string(transport) + ".db";
        // The player's config holds only the transport line, so playback uses the same transport
        // as the resolving step.
        WriteFile(config, "USE_TCP_BASED;" + std::to_string(transport) + ";\r\n");
        const std::string output = RunCommand(
            std::string(QELOZY_BINARY_DIR) +
                "/tools/qelozy-play --audio=dummy --video=memory --stats --config=" + config +
                " '" + location + "' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << output;
        // The checks expect "open" and "error" to be 0, then at least 55 video packets, more than
        // 50 decoded frames and more than 100 finished audio blocks.
        EXPECT_EQ(JsonInt(output, "open"), 0) << output;
        EXPECT_EQ(JsonInt(output, "error"), 0) << output;
        EXPECT_GE(JsonInt(output, "video_packets"), 55) << output;  // less the final kilobyte
        EXPECT_GT(JsonInt(output, "video_decoded"), 50) << output;
        EXPECT_GT(JsonInt(output, "audio_blocks_done"), 100) << output;
    }
}
