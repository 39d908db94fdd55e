// qelozy-play's command line as a user meets it: every documented exit status with the words on
// stdout or stderr that go with it, each run within a time bound (a location that would block,
// such as a FIFO without a writer, must not hang the program).
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ClosedLocalPort.h"
#include "support/FaultHttpServer.h"
#include "support/TestMedia.h"

namespace {

namespace fs = std::filesystem;

// The child runs this path through execv, so it is used as given and no PATH search takes place.
const std::string kPlay = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A status of 1000 plus the signal number marks death by a signal. For example, a run killed by
// SIGINT reads 1002, never 130, so the signal cases pass only if the program handles the signal
// and exits with that code itself.
struct Outcome {
    int status = -1;  // the exit status; -1 when it did not end by itself within the bound
    std::string out, err;
    std::chrono::milliseconds took{0};
};

// Runs qelozy-play with `args` in `folder`; sends `signal` after `signalAfterMs` when given. A run
// still going after `boundMs` is killed.
Outcome RunPlay(const std::vector<std::string>& args, const std::string& folder, int boundMs,
                int signal = 0, int signalAfterMs = 0) {
    // These files sit in the shared folder and are reopened with "w" on every run, so each case
    // reads only its own run's output.
    const std::string out = folder + "/out", err = folder + "/err";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The redirections are opened before chdir, so relative names resolve against the same
        // directory the parent later reads them from. Any failure here ends the child with 127.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr) ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        // execv takes non-const pointers but does not modify them. The strings outlive the exec
        // because the child's copy of the caller's vectors stays alive until then.
        std::vector<char*> argv{const_cast<char*>(kPlay.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kPlay.c_str(), argv.data());
        // This point is reached only if execv failed. _exit skips the child's copy of atexit
        // handlers and stdio buffers.
        _exit(127);
    }
    Outcome outcome;
    // With no signal requested, this starts true, so the kill branch below never fires.
    bool signalled = signal == 0;
    int status = 0;
    // The loop polls every 10 ms. The exit check comes before the bound check, so a child that
    // ended by the same poll counts as ended, and took can be up to one poll late.
    for (;;) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            outcome.took = elapsed;
            // For example, exit(130) gives 130, while a SIGTERM death gives 1015.
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            break;
        }
        // The signal goes out on the first poll at or after signalAfterMs. For 3000, that is
        // roughly between 3000 and 3010 ms.
        if (!signalled && elapsed.count() >= signalAfterMs) {
            kill(pid, signal);
            signalled = true;
        }
        // Past the bound, the child is killed and then reaped with a blocking wait so no zombie is
        // left. Status stays -1, which the caller reports as a hang.
        if (elapsed.count() > boundMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome.took = elapsed;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The outputs are read only after the child is reaped, so even a killed run's partial text is
    // complete for the failure message.
    outcome.out = ReadAll(out);
    outcome.err = ReadAll(err);
    return outcome;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // whole before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Bytes that look like nothing in particular.
std::string Noise(size_t n) {
    std::string bytes(n, '\0');
    // This is an xorshift generator with a fixed seed, so every run produces the same bytes. Each
    // character keeps the low byte of the state, and n of zero gives an empty string.
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

TEST(QelozyPlayCli, EveryDocumentedStatusWithItsWords) {
    // The process id keeps concurrent test processes apart. remove_all clears whatever an earlier
    // run with the same id left behind.
    const std::string folder = TestMediaDir() + "/play-cli-" + std::to_string(getpid());
    fs::remove_all(folder);
    // The space in "a folder" checks that a location with a space reaches the program as a single
    // argument.
    fs::create_directories(folder + "/a folder");
    // Opening this FIFO for reading would block without a writer. Its case expects status 1 well
    // within its 10 s bound.
    ASSERT_EQ(mkfifo((folder + "/fifo.flv").c_str(), 0600), 0);
    WriteFile(folder + "/ten.flv", Noise(10));
    WriteFile(folder + "/seven-hundred.flv", Noise(700));
    std::string text;
    while (text.size() < 5000) text += "This is a text file, not a video.\n";
    WriteFile(folder + "/text.flv", text);
    const std::string jpeg = MakeTestMedia("play-cli-picture.jpg",
                                           "-f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1");
    ASSERT_FALSE(jpeg.empty());
    const std::string good = MakeFlv("play-cli-2s.flv", 2.0, "176x144", 25, 22050);
    const std::string longer = MakeFlv("play-cli-30s.flv", 30.0, "176x144", 25, 22050);
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(longer.empty());

    FaultHttpServer missing(std::vector<uint8_t>(100, 'x'), FaultHttpServer::Mode::NotFound);
    const std::string page =
        "<!DOCTYPE html><html><head><title>Videos</title></head><body>Hello</body></html>\n";
    FaultHttpServer htmlServer(std::vector<uint8_t>(page.begin(), page.end()));
    ASSERT_TRUE(missing.Ok());
    ASSERT_TRUE(htmlServer.Ok());
    const int closedPort = ClosedLocalPort();
    ASSERT_NE(closedPort, 0);
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/v.flv";
    // An encrypted address is the HTTP client's: its connect fails like any other.
    const std::string refusedSecureUrl =
        "https://127.0.0.1:" + std::to_string(closedPort) + "/v.flv";

    // Each bound is the media's playing time, or the signal delay, plus slack. For example, 3000 +
    // 5000 allows 3 s before SIGINT and 5 s to stop.
    const struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;  // words stderr must hold ("" : stderr must be empty)
        std::string out;  // words stdout must hold
        int boundMs;
        int signal = 0;
        int signalAfterMs = 0;
    } cases[] = {
        {"--help", {"--help"}, 0, "", "usage: qelozy-play", 5000},
        {"-h", {"-h"}, 0, "", "usage: qelozy-play", 5000},
        {"--version", {"--version"}, 0, "", "qelozy-play ", 5000},
        {"an unknown option", {"--loop", good}, 64, "unknown option '--loop'", "", 5000},
        {"no location", {"--audio=dummy"}, 64, "no location given", "", 5000},
        {"a missing file",
         {"--audio=dummy", "missing.flv"},
         1,
         "qelozy-play: cannot open missing.flv: No such file or directory (code 1)",
         "",
         10000},
        {"a folder",
         {"--audio=dummy", "a folder"},
         1,
         "cannot open a folder: Is a directory (code 1)",
         "",
         10000},
        {"a FIFO without a writer",
         {"--audio=dummy", "fifo.flv"},
         1,
         "cannot open fifo.flv: not a regular file (code 1)",
         "",
         10000},
        {"10 bytes",
         {"--audio=dummy", "ten.flv"},
         3,
         "ten.flv: not an FLV file (code 3)",
         "",
         10000},
        {"700 bytes",
         {"--audio=dummy", "seven-hundred.flv"},
         3,
         "seven-hundred.flv: not an FLV file (code 3)",
         "",
         10000},
        {"5 KB of text",
         {"--audio=dummy", "text.flv"},
         3,
         "text.flv: not an FLV file (code 3)",
         "",
         10000},
        {"a JPEG", {"--audio=dummy", jpeg}, 3, jpeg + ": not an FLV file (code 3)", "", 10000},
        {"an HTTP 404",
         {"--audio=dummy", missing.Url()},
         4,
         missing.Url() + ": the server answered 404 (code 36)",
         "",
         15000},
        {"an HTML page over HTTP",
         {"--audio=dummy", htmlServer.Url("/index.html")},
         3,
         htmlServer.Url("/index.html") + ": not an FLV file (code 3)",
         "",
         15000},
        {"a port nothing listens on",
         {"--audio=dummy", refusedUrl},
         4,
         refusedUrl + ": cannot connect to the server (code 32)",
         "",
         15000},
        {"an https:// port nothing listens on",
         {"--audio=dummy", refusedSecureUrl},
         4,
         refusedSecureUrl + ": cannot reach the server",
         "",
         15000},
        {"an unknown host",
         {"--audio=dummy", "http://qelozy-test.invalid/v.flv"},
         4,
         "http://qelozy-test.invalid/v.flv: cannot reach the server",
         "",
         30000},
        {"an ftp:// address",
         {"--audio=dummy", "ftp://127.0.0.1/v.flv"},
         5,
         "ftp://127.0.0.1/v.flv: unsupported address (code 12)",
         "",
         10000},
        {"a good file", {"--audio=dummy", good}, 0, "", "", 2000 + 8000},
        {"Ctrl+C while it plays",
         {"--audio=dummy", longer},
         130,
         "",
         "",
         3000 + 5000,
         SIGINT,
         3000},
        {"SIGTERM while it plays",
         {"--audio=dummy", longer},
         143,
         "",
         "",
         3000 + 5000,
         SIGTERM,
         3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunPlay(c.args, folder, c.boundMs, c.signal, c.signalAfterMs);
        // ASSERT ends the whole test at the first hang, so later cases do not run and the folder
        // is left behind.
        ASSERT_NE(o.status, -1) << "still running after " << c.boundMs << " ms\n" << o.err;
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.err.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        }
        // An empty c.out always passes, because find("") returns 0.
        EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    }
    fs::remove_all(folder);
}

// What qelozy-play writes to a terminal given as its stderr (and stdout), until it ends.
std::string RunOnTerminal(const std::vector<std::string>& args, int* status) {
    int terminal = -1;
    // forkpty gives the child a terminal as stdin, stdout and stderr, so the program sees a
    // terminal on both output streams.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(kPlay.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kPlay.c_str(), argv.data());
        _exit(127);
    }
    std::string text;
    // If forkpty fails, the caller gets empty text and its status is left untouched.
    if (pid < 0) return text;
    char chunk[4096];
    // Reading ends when the program closed its side of the terminal (EIO).
    for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    close(terminal);
    waitpid(pid, status, 0);
    return text;
}

// On a terminal the playback's state is one line redrawn in place; --stats keeps its output for
// programs.
TEST(QelozyPlayCli, StatusLineOnATerminalOnly) {
    const std::string flv = MakeFlv("play-cli-3s.flv", 3.0, "176x144", 25, 22050);
    ASSERT_FALSE(flv.empty());
    int status = -1;
    const std::string shown = RunOnTerminal({"--audio=dummy", flv}, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    // Redrawn with a carriage return, several times over the 3 s, the position moving on.
    size_t redraws = 0;
    // Each match moves the search one character past its start, so every redraw from 0:00:00 to
    // 0:00:09 counts once. Three redraws over 3 s is the minimum.
    for (size_t at = 0; (at = shown.find("\r0:00:0", at)) != std::string::npos; ++at) ++redraws;
    EXPECT_GE(redraws, 3u) << shown;
    // This shows the position reached the third second of the 3 s media.
    EXPECT_NE(shown.find("\r0:00:02"), std::string::npos) << shown;
    EXPECT_NE(shown.find("dropped "), std::string::npos) << shown;

    const std::string withStats = RunOnTerminal({"--audio=dummy", "--stats", flv}, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << withStats;
    // Prefixing a '\r' char to a std::string builds "\r0:00:0". Its absence means no redrawn
    // status line when --stats is given.
    EXPECT_EQ(withStats.find('\r' + std::string("0:00:0")), std::string::npos) << withStats;
    // The stats object's "video_drawn" key stands for the machine-readable output that replaces
    // the status line.
    EXPECT_NE(withStats.find("\"video_drawn\""), std::string::npos) << withStats;
}

}  // namespace
