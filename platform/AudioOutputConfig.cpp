#include <mutex>

#include "platform/WaveOutDevice.h"

namespace {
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
