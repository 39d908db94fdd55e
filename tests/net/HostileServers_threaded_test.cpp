// qelozy-play against hostile servers, dropped connections and odd local files, as a user meets
// them. Each row names what the server (or the file) does and what the run must come to: the open
// result, the playback error, whether the stream is reported truncated, the packets played (none,
// some, or the same packets and pictures as the local file), a bound on the wall time and on the
// peak memory; no run may die of a signal. The rows run side by side, since each plays in real
// time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Tick.h"
#include "stream/PlayerError.h"
#include "support/FaultHttpServer.h"
#include "support/PictureFolder.h"
#include "support/SkipUnless.h"
#include "support/TestMedia.h"
#include "support/UnansweredListener.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Mode = FaultHttpServer::Mode;

const std::string kPlayer = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";
const std::string kSockets = "USE_TCP_BASED;1;\n";
const std::string kClient = "USE_TCP_BASED;0;\n";
// Sanitizer builds run several times slower and bigger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif
// No run of the player may grow beyond this: the stream ring is 5 MB, the rest is code, decoders
// and the buffers of one video (about 40 MB in all).
constexpr long kPeakMemoryKb = 100 * 1024 * kSlowdown;
// Runs at a time: enough to keep the real-time rows short; a sanitizer build runs fewer, so that
// each still keeps up with real time on two cores.
constexpr size_t kRunsAtOnce = 16 / kSlowdown;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

// The number after "key": in a --stats line, or -1.
long StatOf(const std::string& stats, const std::string& key) {
    const size_t at = stats.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::atol(stats.c_str() + at + key.size() + 4);
}

// The counters that depend on the data only (not on timing). A picture late on a busy machine is
// dropped instead of drawn, so drawn and dropped count together.
std::string Counters(const std::string& stats) {
    std::string counters;
    for (const char* key : {"open", "error", "audio_packets", "video_packets", "video_decoded",
                            "audio_blocks", "audio_samples"})
        counters += std::string(key) + "=" + std::to_string(StatOf(stats, key)) + " ";
    counters += "drawn+dropped=" +
                std::to_string(StatOf(stats, "video_drawn") + StatOf(stats, "frames_dropped"));
    return counters;
}

// A chunked body's wire: `body` up to `cutAt` in chunks of `chunk` bytes, each size line carrying
// `extension`, then `ending` (the final chunk and trailer, or whatever breaks the body), sent in
// pieces of `piece` bytes, which cut chunk lines anywhere.
FaultHttpServer::ChunkWriter ChunkedWire(size_t chunk, const std::string& extension,
                                         const std::string& ending, size_t cutAt = SIZE_MAX,
                                         size_t piece = 997) {
    return [=, wire = std::string(), at = size_t{0}](const std::vector<uint8_t>& body, size_t index,
                                                     std::string* out) mutable {
        if (index == 0) {
            const size_t end = std::min(cutAt, body.size());
            for (size_t from = 0; from < end; from += chunk) {
                const size_t n = std::min(chunk, end - from);
                char line[32];
                std::snprintf(line, sizeof line, "%zx", n);
                wire += line + extension + "\r\n";
                wire.append(reinterpret_cast<const char*>(body.data() + from), n);
                wire += "\r\n";
            }
            wire += ending;
        }
        *out = wire.substr(at, piece);
        at += out->size();
        return at < wire.size();
    };
}

// Without end: the body, then its tags again and again, in chunks of one to three bytes.
FaultHttpServer::ChunkWriter EndlessTinyChunks() {
    return
        [at = size_t{0}](const std::vector<uint8_t>& body, size_t index, std::string* out) mutable {
            constexpr size_t kFlvHead = 13;  // the file header and the first previous-tag size
            for (int i = 0; i < 256; ++i) {
                const size_t n = 1 + (index + static_cast<size_t>(i)) % 3;
                *out += std::to_string(n) + "\r\n";
                for (size_t k = 0; k < n; ++k) {
                    if (at >= body.size()) at = kFlvHead;
                    *out += static_cast<char>(body[at++]);
                }
                *out += "\r\n";
            }
            return true;
        };
}

enum class Packets { None, Some, Fewer, AsLocal };

struct Expect {
    int open = 0;  // -1: any nonzero code
    int error = 0;
    bool truncated = false;
    Packets packets = Packets::AsLocal;
    int wallMs = 40000;  // from start to exit, or from the stop to exit for rows that stop
};

struct Row {
    Row(std::string name_, std::string location_, std::string config_, Expect expect_)
        : name(std::move(name_)),
          location(std::move(location_)),
          config(std::move(config_)),
          expect(expect_) {}

    std::string name;
    std::string location;
    std::string config;
    Expect expect;
    // SIGTERM (the Stop command) once the player handles it and this holds; its wall time is then
    // counted from the signal.
    std::function<bool()> stopWhen;
    std::function<void()> after2s;  // something done to the location while it plays
    bool changedWhilePlaying = false;
    const FaultHttpServer* server = nullptr;
    int connections = -1;    // the server saw this many connections (-1: any)
    bool longVideo = false;  // the 20 s video (else the 6 s one)
    bool pictures = false;   // compare the pictures drawn with the local file's
    // Filled by the run.
    std::string folder;
    pid_t pid = -1;
    uint32_t startMs = 0;
    uint32_t stopMs = 0;
    uint32_t endMs = 0;
    int status = -1;
    long peakKb = 0;
    bool done = false;
};

// The player has blocked SIGTERM to take it as the Stop command (before that, it would die of it).
bool TakesTheStopCommand(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

void Spawn(Row& row) {
    fs::create_directories(row.folder + "/frames");
    std::ofstream(row.folder + "/config.db") << row.config;
    std::vector<std::string> args = {
        kPlayer,
        "--audio=dummy",
        row.pictures ? "--video=frames:" + row.folder + "/frames" : std::string("--video=memory"),
        "--size=120x90",
        "--stats",
        "--config=" + row.folder + "/config.db",
        row.location};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (row.folder + "/stats.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (row.folder + "/stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    row.startMs = GetTickCountMs();
    if (posix_spawn(&row.pid, kPlayer.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        row.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// Runs every row to its end, kRunsAtOnce at a time (a run still going after two minutes, times the
// sanitizer slowdown, is killed and fails).
void RunAll(std::vector<Row>& rows) {
    size_t next = 0;
    for (;;) {
        size_t running = 0;
        for (Row& row : rows) {
            if (row.pid <= 0 || row.done) continue;
            const uint32_t now = GetTickCountMs();
            if (row.stopWhen && row.stopMs == 0 && TakesTheStopCommand(row.pid) && row.stopWhen()) {
                row.stopMs = now;
                kill(row.pid, SIGTERM);
            }
            if (row.after2s && now - row.startMs >= 2000) {
                row.after2s();
                row.after2s = nullptr;
                row.changedWhilePlaying = true;
            }
            if (now - row.startMs > 120000u * kSlowdown) kill(row.pid, SIGKILL);
            rusage usage{};
            int status = 0;
            if (wait4(row.pid, &status, WNOHANG, &usage) == row.pid) {
                row.done = true;
                row.endMs = GetTickCountMs();
                row.status = status;
                row.peakKb = usage.ru_maxrss;
            } else {
                ++running;
            }
        }
        for (; running < kRunsAtOnce && next < rows.size(); ++next, ++running) {
            Spawn(rows[next]);
            if (rows[next].pid <= 0) rows[next].done = true;
        }
        if (running == 0 && next == rows.size()) break;
        SleepMs(10);
    }
}

TEST(HostileServers, EveryRunEndsAsItShouldAndNoneDies) {
    QZ_SKIP_UNLESS(fs::exists(kPlayer), "qelozy-play is not built");
    const std::string longPath = MakeFlv("hostile_20s.flv", 20);
    const std::string shortPath = MakeFlv("hostile_6s.flv", 6);
    ASSERT_FALSE(longPath.empty());
    ASSERT_FALSE(shortPath.empty());
    const std::vector<uint8_t> longVideo = ReadBytes(longPath);
    const std::vector<uint8_t> shortVideo = ReadBytes(shortPath);
    const std::string work = TestMediaDir() + "/hostile-" + std::to_string(getpid());
    fs::remove_all(work);
    fs::create_directories(work);

    // Odd local files.
    const std::string fifo = work + "/fifo.flv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = work + "/empty.flv";
    std::ofstream(empty).close();
    const std::string headerOnly = work + "/header-only.flv";
    std::ofstream(headerOnly, std::ios::binary)
        .write(reinterpret_cast<const char*>(longVideo.data()), 13);
    const std::string shrinking = work + "/shrinking.flv";
    fs::copy_file(longPath, shrinking);

    std::vector<std::unique_ptr<FaultHttpServer>> servers;
    const auto serve = [&](const std::vector<uint8_t>& body, std::vector<Mode> modes,
                           size_t dropAt = 0, bool ranges = true) {
        servers.push_back(std::make_unique<FaultHttpServer>(body));
        servers.back()->SetModes(std::move(modes));
        servers.back()->SetDropAt(dropAt);
        servers.back()->SetRanges(ranges);
        return servers.back().get();
    };
    UnansweredListener fullQueue;
    const Expect truncatedEmpty{0, 0, true, Packets::None, 20000};

    std::vector<Row> rows;
    rows.push_back({"the local 20 s file", longPath, "", {}});
    rows.back().longVideo = true;
    rows.back().pictures = true;
    rows.push_back({"the local 6 s file", shortPath, "", {}});
    // The bounds of the quick rows allow for a busy machine starting every run at once; a run that
    // waits on its input would reach none of them.
    const Expect refused{1, 0, false, Packets::None, 15000};
    rows.push_back({"a FIFO", fifo, "", refused});
    rows.push_back({"a folder", work, "", refused});
    rows.push_back({"a device", "/dev/zero", "", refused});
    rows.push_back(
        {"a file of zero bytes", empty, "", {ERR_NOT_FLV, 0, false, Packets::None, 15000}});
    rows.push_back({"only the file header", headerOnly, "", {0, 0, false, Packets::None, 15000}});
    {
        Row row{"a local file cut to 50,000 bytes after 2 s",
                shrinking,
                "",
                {0, 0, false, Packets::Fewer, 20000}};
        row.after2s = [shrinking] { (void)truncate(shrinking.c_str(), 50000); };
        row.longVideo = true;
        rows.push_back(row);
    }
    for (const std::string& transport : {kSockets, kClient}) {
        const bool sockets = transport == kSockets;
        const std::string t = sockets ? " (sockets)" : " (client)";
        const auto server = [&](std::vector<Mode> modes, size_t dropAt = 0, bool ranges = true,
                                const std::vector<uint8_t>* body = nullptr) {
            return serve(body ? *body : shortVideo, std::move(modes), dropAt, ranges);
        };
        const auto add = [&](const std::string& name, const FaultHttpServer* s,
                             const std::string& config, Expect expect, int connections = -1,
                             bool longVideo = false) {
            Row row{name + t, s->Url(), transport + config, expect};
            row.server = s;
            row.connections = connections;
            row.longVideo = longVideo;
            row.pictures = longVideo && expect.packets == Packets::AsLocal;
            rows.push_back(row);
        };
        add("Content-Location in a valid 200", server({Mode::ContentLocation}), "", {}, 1);
        add("X-Original-Content-Length: 30000 before the real length", server({Mode::DecoyLength}),
            "", {}, 1);
        add("status 500 with a body", server({Mode::ServerError}), "",
            {ERR_NET_RESPONSE, 0, false, Packets::None, 15000});
        add("status 404 with a body", server({Mode::NotFound}), "",
            {ERR_NET_RESPONSE, 0, false, Packets::None, 15000});
        add("the head and then a closed connection, every time", server({Mode::HeadOnly}), "",
            truncatedEmpty, 4);
        add("a quarter of the file, then a close; resumes refused",
            server({Mode::DropAt, Mode::RefuseAtOnce}, shortVideo.size() / 4), "",
            {0, 0, true, Packets::Fewer, 20000}, 4);
        add("the head and then nothing, every time", server({Mode::HeadThenSilence}),
            "CONNECTION_READ_TIMEOUT;250;\n", truncatedEmpty, 4);
        {
            FaultHttpServer* trickle = server({Mode::SlowTrickle});
            trickle->SetTrickle(1, 400);
            // Every receive succeeds (a byte comes well within the receive time-out), yet less
            // than 1 KB arrives in the stall window of 4 receive time-outs.
            add("one byte every 400 ms", trickle, "CONNECTION_READ_TIMEOUT;1000;\n",
                {0, 0, true, Packets::None, 40000}, 4);
        }
        {
            // Without a bound the connect waits for minutes.
            Row row{"a full accept queue" + t,
                    fullQueue.Url(),
                    transport + "CONNECTION_OPEN_TIMEOUT;1000;\n",
                    {sockets ? ERR_NET_CONNECT : ERR_NET_OPEN, 0, false, Packets::None, 15000}};
            rows.push_back(row);
            // The connect starts right after the player took the Stop command; half a second
            // later it surely waits.
            row = Row("Stop while connecting to a full accept queue" + t, fullQueue.Url(),
                      transport, {-1, 0, false, Packets::None, 1500});
            auto since = std::make_shared<uint32_t>(0);
            row.stopWhen = [since] {
                if (*since == 0) *since = GetTickCountMs();
                return GetTickCountMs() - *since >= 500;
            };
            rows.push_back(row);
        }
        {
            const FaultHttpServer* silent = server({Mode::SilentHead});
            Row row{"Stop while a silent server holds back the head" + t,
                    silent->Url(),
                    transport,
                    {-1, 0, false, Packets::None, 1500}};
            row.stopWhen = [silent] { return silent->Connections() > 0; };
            rows.push_back(row);
        }
        // Resumes of the 20 s video: the same packets and pictures as the local file.
        for (int percent : {25, 50, 90}) {
            add("closed at " + std::to_string(percent) + " %, resumed",
                server({Mode::DropAt, Mode::Normal}, longVideo.size() * percent / 100, true,
                       &longVideo),
                "", {}, 2, true);
        }
        add("closed at 50 %, the Range answered with the whole body",
            server({Mode::DropAt, Mode::Normal}, longVideo.size() / 2, false, &longVideo), "", {},
            2, true);
        add("closed at 50 %, three resumes in a row refused",
            server({Mode::DropAt, Mode::RefuseAtOnce}, longVideo.size() / 2, true, &longVideo), "",
            {0, 0, true, Packets::Fewer, 40000}, 4, true);
        add("closed at 50 %, resuming turned off",
            server({Mode::DropAt, Mode::Normal}, longVideo.size() / 2, true, &longVideo),
            "ENABLE_STREAM_RESUME;0;\n", {0, 0, true, Packets::Fewer, 40000}, 1, true);

        // Chunked bodies. Whole ones play as the file does; a broken one, or one closed before its
        // final chunk, ends where it breaks, cut short.
        const auto chunked = [&](FaultHttpServer::ChunkWriter writer,
                                 const std::vector<uint8_t>* body = nullptr, int pauseMs = 0) {
            FaultHttpServer* s = server({Mode::Chunked}, 0, false, body);
            s->SetChunks(std::move(writer), pauseMs);
            return s;
        };
        const std::string end = "0\r\n\r\n";
        // Without a length, a chunked body whose metadata gives a duration is a file: it plays as
        // the local file does, its final kilobyte unplayed (held back until the end is known).
        const Expect asFile{0, 0, false, Packets::AsLocal};
        const size_t third = shortVideo.size() / 3;
        add("the 20 s file chunked, chunk lines split across sends",
            chunked(ChunkedWire(1500, "", end), &longVideo), "", asFile, 1, true);
        add("chunks with extensions", chunked(ChunkedWire(4000, ";a=\"b;c\";d", end)), "", asFile,
            1);
        add("a trailer after the final chunk",
            chunked(ChunkedWire(8192, "", "0\r\nX-Checksum: abc\r\nX-Other: 1\r\n\r\n")), "",
            asFile, 1);
        add("a size of seventeen hex digits first",
            chunked(ChunkedWire(4000, "", "00000000000000001\r\nx\r\n", 0)), "", truncatedEmpty, 1);
        add("a huge hex size after a third",
            chunked(ChunkedWire(4000, "", "FFFFFFFFFFFF\r\n", third)), "",
            {0, 0, true, Packets::Fewer, 20000}, 1);
        // The chunk holds the file's next bytes, so only the missing CRLF breaks the stream.
        const std::string next(shortVideo.begin() + static_cast<long>(third),
                               shortVideo.begin() + static_cast<long>(third) + 16);
        add("a chunk without its CRLF after a third",
            chunked(ChunkedWire(4000, "", "10\r\n" + next + "XX\r\n", third)), "",
            {0, 0, true, Packets::Fewer, 20000}, 1);
        add("closed mid-tag without the final chunk: cut short",
            chunked(ChunkedWire(1000, "", "", shortVideo.size() / 2 + 7)), "",
            {0, 0, true, Packets::Fewer, 20000}, 1);
        {
            Row row{"endless tiny chunks, then Stop" + t,
                    chunked(EndlessTinyChunks())->Url(),
                    transport,
                    {0, 0, false, Packets::Some, 1500}};
            auto since = std::make_shared<uint32_t>(0);
            row.stopWhen = [since] {
                if (*since == 0) *since = GetTickCountMs();
                return GetTickCountMs() - *since >= 8000;
            };
            rows.push_back(row);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) rows[i].folder = work + "/" + std::to_string(i);

    RunAll(rows);

    const std::string longStats = ReadFile(rows[0].folder + "/stats.txt");
    const std::string shortStats = ReadFile(rows[1].folder + "/stats.txt");
    const auto localPictures = Pictures(rows[0].folder + "/frames");
    ASSERT_GT(StatOf(longStats, "video_drawn"), 0) << longStats;
    ASSERT_GT(StatOf(shortStats, "video_drawn"), 0) << shortStats;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string stats = ReadFile(row.folder + "/stats.txt");
        const Expect& e = row.expect;
        ASSERT_TRUE(row.done);
        EXPECT_FALSE(WIFSIGNALED(row.status)) << "signal " << WTERMSIG(row.status);
        EXPECT_LT(row.peakKb, kPeakMemoryKb);
        const uint32_t wall = row.endMs - (row.stopMs ? row.stopMs : row.startMs);
        EXPECT_LT(wall, static_cast<uint32_t>(e.wallMs * kSlowdown)) << stats;
        const long open = StatOf(stats, "open");
        if (e.open < 0) {
            EXPECT_GT(open, 0) << stats;
        } else {
            EXPECT_EQ(open, e.open) << stats;
        }
        EXPECT_EQ(StatOf(stats, "error"), e.error) << stats;
        EXPECT_EQ(stats.find("\"truncated\": true") != std::string::npos, e.truncated) << stats;
        const std::string& local = row.longVideo ? longStats : shortStats;
        const long packets = StatOf(stats, "audio_packets") + StatOf(stats, "video_packets");
        const long localPackets = StatOf(local, "audio_packets") + StatOf(local, "video_packets");
        switch (e.packets) {
            case Packets::None:
                EXPECT_LE(packets, 0) << stats;
                break;
            case Packets::Some:
                EXPECT_GT(packets, 0) << stats;
                break;
            case Packets::Fewer:
                EXPECT_GT(packets, 0) << stats;
                EXPECT_LT(packets, localPackets) << stats;
                break;
            case Packets::AsLocal:
                EXPECT_EQ(Counters(stats), Counters(local));
                break;
        }
        if (row.pictures) {
            // The same pictures in the same order, but for those a busy machine made either run
            // drop.
            EXPECT_EQ(CompareDrawnPictures(Pictures(row.folder + "/frames"),
                                           StatOf(stats, "frames_dropped"), localPictures,
                                           StatOf(longStats, "frames_dropped")),
                      "");
        }
        if (row.connections >= 0) {
            EXPECT_EQ(row.server->Connections(), row.connections);
        }
        if (row.changedWhilePlaying) {
            // Playback ends within a second or two of the last sample it could still read.
            const long videoMs = StatOf(stats, "video_packets") * 1000 / 25;
            EXPECT_LT(StatOf(stats, "wall_ms"), videoMs + 2500 * kSlowdown) << stats;
        }
    }
    if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
