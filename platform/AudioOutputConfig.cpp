#include <mutex>

#include "platform/WaveOutDevice.h"

namespace {
// The sound output chosen for the process (qelozy-play's --audio): set once, read by every device.
std::mutex g_configLock;
AudioOutputConfig g_config;
}  // namespace

void SetAudioOutputConfig(const AudioOutputConfig& config) {
    std::lock_guard<std::mutex> guard(g_configLock);
    g_config = config;
}

AudioOutputConfig GetAudioOutputConfig() {
    std::lock_guard<std::mutex> guard(g_configLock);
    return g_config;
}
