#include "engine/EngineBuffers.h"

#include <cstdlib>

EngineBuffers g_engineBuffers;

bool AllocateEngineBuffers() {
    if (g_engineBuffers.decodedFrame) return true;
    auto* decoded = static_cast<uint8_t*>(std::calloc(DECODED_FRAME_BYTES, 1));
    auto* display = static_cast<uint8_t*>(std::calloc(DISPLAY_FRAME_BYTES, 1));
    auto* pcm = static_cast<int16_t*>(std::calloc(PCM_BUFFER_BYTES, 1));
    if (!decoded || !display || !pcm) {
        std::free(decoded);
        std::free(display);
        std::free(pcm);
        return false;
    }
    g_engineBuffers.decodedFrame = decoded;
    g_engineBuffers.displayFrame = display;
    g_engineBuffers.pcmBuffer = pcm;
    return true;
}

void ReleaseEngineBuffers() {
    std::free(g_engineBuffers.decodedFrame);
    std::free(g_engineBuffers.displayFrame);
    std::free(g_engineBuffers.pcmBuffer);
    g_engineBuffers = EngineBuffers{};
}
