// Media made with the ffmpeg command for the tests and the benchmark: one maker, so that both
// measure the same kinds of file. Header-only so that tools can use it without the test support
// library.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

// Runs a shell command and returns its standard output; `exitStatus` gets its exit status, or -1
// when it could not run or died of a signal.
inline std::string RunCommand(const std::string& command, int* exitStatus = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (exitStatus) *exitStatus = -1;
        return output;
    }
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    int status = pclose(pipe);
    if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// Returns the path of `name` in `dir`, making it first with `make(temporaryPath)` if it does not
// exist. Processes that ask for the same file at once take turns (a lock file in `dir`), and the
// file is renamed into place only once `make` succeeded. Returns an empty string if it failed.
template <typename Maker>
inline std::string MakeFileOnce(const std::string& dir, const std::string& name, Maker make) {
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    const std::string lockPath = dir + "/.lock";
    int lockFd = open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    if (lockFd >= 0) flock(lockFd, LOCK_EX);
    struct stat st {};
    bool ok = stat(path.c_str(), &st) == 0 && st.st_size > 0;
    if (!ok) {
        const std::string tmp = path + ".tmp";
        ok = make(tmp) && std::rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (lockFd >= 0) {
        flock(lockFd, LOCK_UN);
        close(lockFd);
    }
    return ok ? path : std::string();
}

// Returns the path of `name` in `dir`, making it first with
// `ffmpeg -y -loglevel error <ffmpegArgs> -f <format from the name's ending> <path>` if it does not
// exist (see MakeFileOnce). Returns an empty string if ffmpeg failed.
inline std::string MakeMedia(const std::string& dir, const std::string& name,
                             const std::string& ffmpegArgs) {
    return MakeFileOnce(dir, name, [&](const std::string& tmp) {
        std::string ext = name.substr(name.find_last_of('.') + 1);
        int status = 0;
        RunCommand("ffmpeg -nostdin -y -loglevel error " + ffmpegArgs + " -f " +
                       (ext == "jpg" ? std::string("mjpeg") : ext) + " '" + tmp + "' 2>&1",
                   &status);
        return status == 0;
    });
}

// The arguments of a common FLV: ffmpeg's test pattern as Sorenson H.263 video (`size` WxH, `fps`)
// and a sine tone as MP3 audio (`toneHz`, `rate` Hz, `channels`), `seconds` long. Empty `size`
// gives audio only; rate 0 gives video only.
inline std::string FlvArgs(double seconds, const std::string& size = "320x240", int fps = 25,
                           int rate = 44100, int channels = 1, int toneHz = 1000) {
    std::string args;
    const std::string t = std::to_string(seconds);
    if (!size.empty())
        args += "-f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(fps) +
                ":duration=" + t + " ";
    if (rate > 0)
        args += "-f lavfi -i sine=frequency=" + std::to_string(toneHz) +
                ":sample_rate=" + std::to_string(rate) + ":duration=" + t + " ";
    if (!size.empty()) args += "-c:v flv1 -q:v 5 ";
    if (rate > 0)
        args += "-c:a libmp3lame -ar " + std::to_string(rate) + " -ac " + std::to_string(channels) +
                " ";
    args += "-t " + t;
    return args;
}

// The arguments of an FLV of a tone as MP3: `leftHz` on the left channel and, for stereo,
// `rightHz` on the right.
inline std::string ToneFlvArgs(double seconds, int rate, int leftHz, int rightHz = 0) {
    const std::string d = std::to_string(seconds), r = std::to_string(rate);
    std::string args = "-f lavfi -i sine=frequency=" + std::to_string(leftHz) +
                       ":sample_rate=" + r + ":duration=" + d + " ";
    if (rightHz) {
        args += "-f lavfi -i sine=frequency=" + std::to_string(rightHz) + ":sample_rate=" + r +
                ":duration=" + d +
                " -filter_complex '[0:a][1:a]amerge=inputs=2[a]' -map '[a]' -ac 2 ";
    } else {
        args += "-ac 1 ";
    }
    return args + "-c:a libmp3lame -ar " + r;
}
