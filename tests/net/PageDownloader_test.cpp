/*
 * Exercises the page downloader against local FaultHttpServer instances on both transports chosen
 * by USE_TCP_BASED. The tests cover whole bodies with a NUL after them, embedded zero bytes, size
 * caps, the global failure counter, the failure kinds that tell an unreachable service from an
 * empty one, and DownloadToFile's name checks. Each test sets tuning_ values before calling,
 * because every download is given the tuning it should use. SetUp zeroes the global counter so one
 * test's failures never leak into another's expected counts.
 */
#include "net/PageDownloader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "stream/TuningConfig.h"
#include "support/ClosedLocalPort.h"
#include "support/FaultHttpServer.h"
#include "support/ScratchFolder.h"

namespace {

// Every byte is a letter, so no byte is zero and the NUL check after the body tests the
// downloader, not the data. The i/251 term shifts the 26-byte cycle every 251 bytes, so
// equal-looking offsets differ: byte 1 is 'h', and byte 251 is 'q' instead of the plain cycle's
// 'p'.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

class PageDownloaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two-second timeouts, with the timeout option switched on, stop a failing case from
        // hanging the test while still giving a local server ample time.
        tuning_.values.CONNECTION_OPEN_TIMEOUT = 2000;
        tuning_.values.CONNECTION_READ_TIMEOUT = 2000;
        tuning_.values.ENABLE_TIMEOUT_OPTION = 1;
        // The failure counter is global and the downloader changes it, so it starts each test at
        // zero.
        SetFailedDownloadsForTesting(0);
    }

    // Gives the body, or no value when the download fails.
    std::optional<std::string> Fetch(const std::string& url) {
        return DownloadToMemory(tuning_, url.c_str());
    }

    Tuning tuning_;
};

// The USE_TCP_BASED values that select the two transports under test.
constexpr int kClient = 0;
constexpr int kSocket = 2;

}  // namespace

TEST_F(PageDownloaderTest, BodiesArriveWholeAndTerminatedOnBothTransports) {
    const auto body = Pattern(3000);
    FaultHttpServer server(body);
    ASSERT_TRUE(server.Ok());
    for (int transport : {kClient, kSocket}) {
        tuning_.values.USE_TCP_BASED = transport;
        const std::optional<std::string> page = Fetch(server.Url("/qelomedia3.0/help.html"));
        ASSERT_TRUE(page) << transport;
        ASSERT_EQ(page->size(), body.size());
        EXPECT_EQ(std::memcmp(page->data(), body.data(), page->size()), 0);
        // The string holds a NUL right after the body, so callers reading it as C text stop at the
        // body's end.
        EXPECT_EQ(page->c_str()[page->size()], '\0');
    }
    // Successful downloads leave the counter at zero on either transport.
    EXPECT_EQ(FailedDownloads(), 0u);
}

TEST_F(PageDownloaderTest, ZeroBytesStayInTheBody) {
    // Only the readers of page text end it at its first zero byte; files and stream locations
    // take every byte.
    const std::vector<uint8_t> body = {'a', 'b', 0, 'c', 0, 0, 'd'};
    FaultHttpServer server(body);
    ASSERT_TRUE(server.Ok());
    for (int transport : {kClient, kSocket}) {
        tuning_.values.USE_TCP_BASED = transport;
        const std::optional<std::string> page = Fetch(server.Url("/x"));
        ASSERT_TRUE(page) << transport;
        // Compared as whole strings, so the embedded zeros and every byte after them must arrive.
        EXPECT_EQ(*page, std::string(body.begin(), body.end())) << transport;
    }
}

TEST_F(PageDownloaderTest, FailuresAdvanceTheServerOnlyOnTheClientTransport) {
    const auto body = Pattern(200);
    FaultHttpServer notFound(body, FaultHttpServer::Mode::NotFound);
    FaultHttpServer empty({});
    struct Case {
        const char* name;
        int transport;
        std::string url;
        bool expectBlock;
        uint32_t expectFailures;
    } cases[] = {
        {"404 via client", kClient, notFound.Url("/x"), false, 1},
        {"404 via socket returns its body", kSocket, notFound.Url("/x"), true, 0},
        {"empty 200 via client", kClient, empty.Url("/x"), false, 1},
        {"closed port via client", kClient,
         "http://127.0.0.1:" + std::to_string(ClosedLocalPort()) + "/x", false, 1},
        {"closed port via socket", kSocket,
         "http://127.0.0.1:" + std::to_string(ClosedLocalPort()) + "/x", false, 0},
        {"no path is not counted", kClient, "http://127.0.0.1", false, 0},
    };
    // Only the client transport counts failures. Through it, a 404 or an empty 200 yields no body
    // and one failure. Through the socket, a 404 yields its body and a closed port yields nothing,
    // but neither is counted. A URL without a path fails before any request and is not counted.
    for (const auto& c : cases) {
        // Reset per case so each expected count covers only that case's download.
        SetFailedDownloadsForTesting(0);
        tuning_.values.USE_TCP_BASED = c.transport;
        const std::optional<std::string> page = Fetch(c.url);
        EXPECT_EQ(page.has_value(), c.expectBlock) << c.name;
        EXPECT_EQ(FailedDownloads(), c.expectFailures) << c.name;
        // Only a returned body is measured, here the 200 bytes the 404 page carries.
        if (page && c.expectBlock) {
            EXPECT_EQ(page->size(), body.size()) << c.name;
        }
    }
}

TEST_F(PageDownloaderTest, FailuresSayWhetherTheServerAnswered) {
    // Callers tell "the service cannot be reached" apart from "the service has nothing": only an
    // answer that arrived may read as the second.
    tuning_.values.CONNECTION_OPEN_TIMEOUT = 1000;
    // Short timeouts keep the silent, hang-up and head-only cases fast.
    tuning_.values.CONNECTION_READ_TIMEOUT = 500;
    // No retries, so a silent server costs one read timeout rather than several.
    tuning_.values.LOOP_TCP_NO_OF_TIMES = 0;
    const auto body = Pattern(200);
    FaultHttpServer notFound(body, FaultHttpServer::Mode::NotFound);
    FaultHttpServer empty({});
    FaultHttpServer silent(body, FaultHttpServer::Mode::SilentHead);
    FaultHttpServer hangsUp(body, FaultHttpServer::Mode::RefuseAtOnce);
    FaultHttpServer headOnly(body, FaultHttpServer::Mode::HeadThenSilence);
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedLocalPort()) + "/x";
    struct Case {
        const char* name;
        int transport;
        std::string url;
        DownloadFailure expected;
    } cases[] = {
        {"closed port via client", kClient, closed, DownloadFailure::Unreachable},
        {"closed port via socket", kSocket, closed, DownloadFailure::Unreachable},
        {"silent server via client", kClient, silent.Url("/x"), DownloadFailure::Unreachable},
        {"silent server via socket", kSocket, silent.Url("/x"), DownloadFailure::Unreachable},
        {"hang-up via client", kClient, hangsUp.Url("/x"), DownloadFailure::Unreachable},
        {"hang-up via socket", kSocket, hangsUp.Url("/x"), DownloadFailure::Unreachable},
        {"head then silence via client", kClient, headOnly.Url("/x"), DownloadFailure::Unreachable},
        {"unknown host via client", kClient, "http://qelozy.invalid/x",
         DownloadFailure::Unreachable},
        {"404 via client", kClient, notFound.Url("/x"), DownloadFailure::NoContent},
        {"empty 200 via client", kClient, empty.Url("/x"), DownloadFailure::NoContent},
        {"404 via socket is a body", kSocket, notFound.Url("/x"), DownloadFailure::None},
        {"empty 200 via socket is a body", kSocket, empty.Url("/x"), DownloadFailure::None},
        {"no path", kClient, "http://127.0.0.1", DownloadFailure::Unusable},
    };
    for (const auto& c : cases) {
        tuning_.values.USE_TCP_BASED = c.transport;
        const MemoryDownload download = DownloadToMemoryExplained(tuning_, c.url.c_str());
        EXPECT_EQ(download.failure, c.expected) << c.name;
        // A body is present exactly when the failure is None; every failure kind comes without
        // one.
        EXPECT_EQ(download.body.has_value(), c.expected == DownloadFailure::None) << c.name;
    }
}

TEST_F(PageDownloaderTest, LargeBodiesAreCutAtTheBlockEnd) {
    const auto body = Pattern(200000);
    FaultHttpServer announced(body);
    // One server announces Content-Length and the other does not, which the socket transport caps
    // differently.
    FaultHttpServer unannounced(body, FaultHttpServer::Mode::NoContentLength);
    struct Case {
        int transport;
        FaultHttpServer* server;
        uint32_t expected;
    } cases[] = {
        {kClient, &announced, PAGE_BLOCK_BYTES - 1},
        {kSocket, &unannounced, PAGE_UNANNOUNCED_BYTES},
        {kSocket, &announced, 200000},
    };
    // The client transport stops one byte short of PAGE_BLOCK_BYTES. The socket transport stops at
    // PAGE_UNANNOUNCED_BYTES without a length, but takes all 200000 announced bytes.
    for (const auto& c : cases) {
        tuning_.values.USE_TCP_BASED = c.transport;
        tuning_.values.INTERNET_BUFFER_READ_SIZE =
            65536;  // larger receives still stop at the block's end
        const std::optional<std::string> page = Fetch(c.server->Url("/big"));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->size(), c.expected);
        // Whatever the cut, the kept bytes are the body's first bytes, not a later block.
        EXPECT_EQ(std::memcmp(page->data(), body.data(), page->size()), 0);
        EXPECT_EQ(page->c_str()[page->size()], '\0');
    }
}

TEST_F(PageDownloaderTest, DownloadToFileStoresTheBodyInTheImagesFolder) {
    // DownloadToFile writes under this folder's images directory, where the checks below look.
    ScratchProgramFolder folder;
    const auto body = Pattern(5000);
    FaultHttpServer server(body);
    tuning_.values.USE_TCP_BASED = kClient;
    // A file already there is replaced by the downloaded body, not kept or appended to.
    folder.Write("images/buff.gif", "old");
    EXPECT_EQ(DownloadToFile(tuning_, server.Url("/buff.gif").c_str(), "buff.gif"), 0);
    EXPECT_EQ(folder.Read("images/buff.gif"), std::string(body.begin(), body.end()));
    // A name with a parent step, a slash, a bare '..' or nothing at all is refused with -1.
    for (const char* bad : {"../escape.gif", "a/b.gif", "..", ""})
        EXPECT_EQ(DownloadToFile(tuning_, server.Url("/buff.gif").c_str(), bad), -1) << bad;
    // The escaping name created no file beside the images folder.
    EXPECT_FALSE(folder.Exists("escape.gif"));
}
