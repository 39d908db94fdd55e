/*
 * Runs the player as a child process and collects what it leaves behind. StartPlayRun makes a
 * fresh work folder, writes the configuration, builds a shell command that redirects output into
 * that folder, and forks sh to run it. FinishPlayRun must follow once for each started run: it
 * reaps the child and reads the exit status, the output files and the stats. RunPlaysInBatches
 * starts a whole batch before finishing any run, so the runs of a batch play at the same time.
 */
#include "support/PlayRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/PlayStatsLine.h"
#include "support/TestMedia.h"

namespace {

const std::string kPlay = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

RgbPicture PlayRun::DrawnFrame(int index) const {
    char name[32];
    // Example: index 7 gives "/frame-000007.ppm".
    std::snprintf(name, sizeof name, "/frame-%06d.ppm", index);
    return ReadPpm(Frames() + name);
}

PlayRun StartPlayRun(const std::string& name, const std::string& location,
                     const PlayRunOptions& options) {
    PlayRun run;
    // The process id keeps concurrent test processes apart. remove_all clears anything left over
    // from an earlier run with the same id and name.
    run.work = TestMediaDir() + "/" + std::to_string(getpid()) + "-" + name;
    std::filesystem::remove_all(run.work);
    std::filesystem::create_directories(run.work);
    std::ofstream(run.work + "/config.db") << "SKIP_NO_OF_FRAMES;1;\n";
    // "exec" makes sh replace itself with the player after the redirections are applied, so
    // run.pid is the player's own pid.
    std::string command =
        "exec " + kPlay + " --audio=disk:" + run.Capture() + " --video=frames:" + run.Frames() +
        " --max-frames=" + std::to_string(options.maxFrames) +
        " --size=" + std::to_string(options.width) + "x" + std::to_string(options.height) +
        " --config=" + run.work + "/config.db --stats";
    if (options.startSeconds) command += " --start=" + std::to_string(*options.startSeconds);
    command += " '" + location + "' >'" + run.work + "/out' 2>'" + run.work + "/err'";
    run.pid = fork();
    if (run.pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return run;
}

void FinishPlayRun(PlayRun& run) {
    int status = 0;
    waitpid(run.pid, &status, 0);
    // A run ended by a signal has no exit code and gets -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(run.work + "/out");
    run.err = ReadText(run.work + "/err");
    run.stats = PlayStatsFields(run.out);
    for (auto& [key, value] : run.stats)
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
}

void RunPlaysInBatches(size_t rows, size_t atOnce, const std::function<PlayRun(size_t)>& start,
                       const std::function<void(size_t, const PlayRun&)>& check) {
    // Example: 5 rows, 2 at once, gives the batches 0-1, 2-3 and 4.
    for (size_t first = 0; first < rows; first += atOnce) {
        const size_t end = std::min(rows, first + atOnce);
        std::vector<PlayRun> runs;
        for (size_t i = first; i < end; ++i) runs.push_back(start(i));
        // All runs of the batch are reaped before any check, so a failing check cannot leave runs
        // unfinished.
        for (PlayRun& run : runs) FinishPlayRun(run);
        for (size_t i = first; i < end; ++i) {
            check(i, runs[i - first]);
            std::filesystem::remove_all(runs[i - first].work);
        }
    }
}
