#include "support/TestMedia.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

std::string TestMediaDir() {
    std::filesystem::create_directories(QELOZY_TEST_MEDIA_DIR);
    return QELOZY_TEST_MEDIA_DIR;
}

std::string RunCommand(const std::string& command, int* exitStatus) {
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

std::string MakeTestMedia(const std::string& name, const std::string& ffmpegArgs) {
    const std::string dir = TestMediaDir();
    const std::string path = dir + "/" + name;
    const std::string lockPath = dir + "/.lock";
    int lockFd = open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    if (lockFd >= 0) flock(lockFd, LOCK_EX);
    struct stat st {};
    bool ok = stat(path.c_str(), &st) == 0 && st.st_size > 0;
    if (!ok) {
        const std::string tmp = path + ".tmp";
        std::string ext = name.substr(name.find_last_of('.') + 1);
        int status = 0;
        RunCommand("ffmpeg -nostdin -y -loglevel error " + ffmpegArgs + " -f " +
                       (ext == "jpg" ? std::string("mjpeg") : ext) + " '" + tmp + "' 2>&1",
                   &status);
        ok = status == 0 && std::rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (lockFd >= 0) {
        flock(lockFd, LOCK_UN);
        close(lockFd);
    }
    return ok ? path : std::string();
}

std::string MakeFlv(const std::string& name, double seconds, const std::string& size, int fps,
                    int rate, int channels, int toneHz) {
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
    return MakeTestMedia(name, args);
}
