// Starting and stopping the demo service: command line, free ports, and a prompt clean stop on
// SIGTERM or SIGINT even with connections open.
#include <gtest/gtest.h>

#include "service/ServiceHarness.h"

namespace {

// Each test gets its own content folder under dir_, holding one fake video of 4096 payload bytes
// at videos/a.flv, before any service starts.
class ServiceLifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        content_ = dir_.Path() + "/content";
        WriteFile(content_ + "/videos/a.flv", FakeFlv(std::string(4096, 'x')));
    }

    TempDir dir_;
    std::string content_;
};

TEST_F(ServiceLifecycle, StopsPromptlyOnSigtermAndSigint) {
    // The same start, request and stop sequence runs once per signal, and SCOPED_TRACE tags any
    // failure with the signal number.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ServiceProcess service;
        // Port 0 lets the service choose a free port, which Port() then reports; the help page
        // request proves it is serving before the stop.
        ASSERT_TRUE(service.Start({"--port", "0", "--content", content_})) << service.Output();
        ASSERT_EQ(HttpGet(service.Port(), "/qelomedia3.0/help.html").status, 200);
        int elapsedMs = 0;
        // The limit is 5000 ms, but the test wants exit status 0 within 1000 ms, so a stop that
        // only beats the limit still fails.
        EXPECT_EQ(service.StopWith(signal, 5000, &elapsedMs), 0) << service.Output();
        EXPECT_LT(elapsedMs, 1000);
        EXPECT_NE(service.Output().find("qelozy-service stopped"), std::string::npos);
        // The port is free again.
        EXPECT_LT(ConnectLoopback(service.Port()), 0);
    }
}

TEST_F(ServiceLifecycle, IdleConnectionsDelayStopOnlyBriefly) {
    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--port", "0", "--content", content_})) << service.Output();
    int idle = ConnectLoopback(service.Port());
    std::string request = "GET /qelomedia3.0/help.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(idle, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    char buffer[4096];
    ASSERT_GT(recv(idle, buffer, sizeof(buffer), 0), 0);
    // idle has finished one request and read an answer, while silent has connected and sent
    // nothing; the 100 ms sleep lets the service accept both before the stop.
    int silent = ConnectLoopback(service.Port());  // connected, never asks anything
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    int elapsedMs = 0;
    EXPECT_EQ(service.StopWith(SIGTERM, 10000, &elapsedMs), 0) << service.Output();
    // Open connections may slow the stop, but only to under 2000 ms of the 10000 ms allowed.
    EXPECT_LT(elapsedMs, 2000);
    EXPECT_NE(service.Output().find("qelozy-service stopped"), std::string::npos);
    // Both sockets are closed only after the stop, so they stay open while the service shuts down.
    close(idle);
    close(silent);
}

TEST_F(ServiceLifecycle, StalledReaderDoesNotHoldUpStop) {
    // A large sparse video that a client requests and then stops reading: the server's writes
    // block on a full socket until the stop gives up on them.
    std::string big = content_ + "/videos/big.flv";
    WriteFile(big, "FLV");
    // The file grows from three bytes to 64 MiB (64u << 20 = 67108864 bytes), far more than the
    // socket buffers can hold.
    std::filesystem::resize_file(big, 64u << 20);

    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--port", "0", "--content", content_})) << service.Output();
    int stalled = ConnectLoopback(service.Port());
    int small = 4096;
    // Shrinking the receive buffer before the request makes the socket fill quickly, so the
    // server's writes block sooner.
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    std::string video = "GET /qelomedia3.0/videos/big.flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(stalled, video.data(), video.size(), MSG_NOSIGNAL), ssize_t(video.size()));
    // 300 ms gives the server time to start sending and fill the buffers before SIGTERM arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    int elapsedMs = 0;
    EXPECT_EQ(service.StopWith(SIGTERM, 10000, &elapsedMs), 0) << service.Output();
    EXPECT_LT(elapsedMs, 4000);
    close(stalled);
}

TEST_F(ServiceLifecycle, FirstLineNamesTheChosenPort) {
    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--content", content_, "--port=0", "--bind", "127.0.0.1"}));
    std::string output = service.Output();
    // If the output has no newline, find returns npos and substr keeps the whole output.
    std::string firstLine = output.substr(0, output.find('\n'));
    // The trailing space stops a port that is only a prefix of a longer number from matching.
    EXPECT_NE(firstLine.find("http://127.0.0.1:" + std::to_string(service.Port()) + " "),
              std::string::npos)
        << firstLine;
    EXPECT_EQ(HttpGet(service.Port(), "/idx").body,
              "http://127.0.0.1:" + std::to_string(service.Port()) + "\r\n");
    // A second service on the same port fails instead of serving nothing.
    ServiceProcess second;
    // The first service still holds this port, so the second start must fail and exit with status
    // 1.
    EXPECT_FALSE(second.Start({"--content", content_, "--port", std::to_string(service.Port())}));
    EXPECT_EQ(second.WaitExit(5000), 1) << second.Output();
}

TEST_F(ServiceLifecycle, RefusesBadCommandLinesAndMissingContent) {
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::string message;
    };
    // Exit status 2 marks a bad command line, 1 a failure after parsing, and 0 the help text;
    // 70000 is above the largest TCP port, 65535.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: qelozy-service"},
        {{"--port", "70000"}, 2, "bad port"},
        {{"--port", "80a"}, 2, "bad port"},
        {{"--port"}, 2, "needs a value"},
        {{"--verbose"}, 2, "unknown argument"},
        {{"--port", "0", "--content", "/nonexistent/content"}, 1, "content folder not found"},
        {{"--port", "0", "--bind", "256.1.1.1", "--content", "."}, 1, "cannot listen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ServiceProcess service;
        // Start reports false in every case, --help included, and WaitExit then yields the exit
        // status.
        EXPECT_FALSE(service.Start(c.args));
        EXPECT_EQ(service.WaitExit(5000), c.exitStatus);
        EXPECT_NE(service.Output().find(c.message), std::string::npos) << service.Output();
    }
}

TEST_F(ServiceLifecycle, WithoutCatalogEveryVideoIsListed) {
    // With no catalog.txt the service lists what it finds in the videos folder. The test checks
    // that a and b-2 are listed, with b-2 escaped as b%2D2 after the bar, and that the name with a
    // space is absent.
    WriteFile(content_ + "/videos/b-2.flv", "FLV");
    WriteFile(content_ + "/videos/bad name.flv", "FLV");
    WriteFile(content_ + "/videos/notes.txt", "x");
    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--port", "0", "--content", content_}));
    std::string home = HttpGet(service.Port(), "/qelomedia3.0/channel.php?id=videos").body;
    EXPECT_NE(home.find("qeloplay:a|a\""), std::string::npos) << home;
    EXPECT_NE(home.find("qeloplay:b-2|b%2D2\""), std::string::npos) << home;
    EXPECT_EQ(home.find("bad name"), std::string::npos);
    // b-2 still resolves by its plain name even though the page lists it escaped.
    EXPECT_EQ(HttpGet(service.Port(), "/qelomedia3.0/getflvpath.php?link=b-2").status, 200);
}

}  // namespace
