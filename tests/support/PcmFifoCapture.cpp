#include "support/PcmFifoCapture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

double RealtimeSeconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

}  // namespace

PcmFifoCapture::PcmFifoCapture(std::string path) : path_(std::move(path)) {
    unlink(path_.c_str());
    if (mkfifo(path_.c_str(), 0600) != 0) return;
    // Non-blocking, so that the reader can stop before any writer came.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    ok_ = true;
    reader_ = std::thread([this, fd] { Read(fd); });
}

PcmFifoCapture::~PcmFifoCapture() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    unlink(path_.c_str());
}

std::vector<TimedPcmChunk> PcmFifoCapture::Chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
}

void PcmFifoCapture::Read(int fd) {
    std::vector<uint8_t> buffer(1 << 16);
    std::vector<uint8_t> carry;  // an odd byte left from the last read
    while (!stop_) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        const double now = RealtimeSeconds();
        if (n > 0) {
            carry.insert(carry.end(), buffer.begin(), buffer.begin() + n);
            TimedPcmChunk chunk;
            chunk.seconds = now;
            chunk.samples.resize(carry.size() / 2);
            std::memcpy(chunk.samples.data(), carry.data(), chunk.samples.size() * 2);
            carry.erase(carry.begin(), carry.begin() + long(chunk.samples.size() * 2));
            std::lock_guard lock(mutex_);
            chunks_.push_back(std::move(chunk));
            ended_ = false;
        } else if (n == 0 && (p.revents & POLLHUP)) {
            // Linux reports the hang-up only after a writer was there and left. The FIFO stays
            // open: a player that reopens its device opens it again, and would wait forever for
            // a reader. The hang-up is reported at once until then, so wait a little.
            ended_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    close(fd);
}
