/*
 * Owns one playback's work buffers. Allocate takes the three fixed buffers together, AreaPicture
 * keeps a fourth that only grows, and the destructor frees all four.
 */
#include "engine/EngineBuffers.h"

#include <cstdlib>

EngineBuffers::~EngineBuffers() {
    std::free(decodedFrame);
    std::free(displayFrame);
    std::free(pcmBuffer);
    std::free(areaPicture_);
}

uint8_t* EngineBuffers::AreaPicture(size_t bytes) {
    // Never shrinks: after a request for 4000 bytes, a request for 100 returns the same buffer.
    if (bytes <= areaPictureBytes_) return areaPicture_;
    auto* grown = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!grown) return nullptr;
    std::free(areaPicture_);
    areaPicture_ = grown;
    areaPictureBytes_ = bytes;
    return areaPicture_;
}

bool EngineBuffers::Allocate() {
    // decodedFrame is set only when all three allocations succeeded, so it alone marks them
    // allocated.
    if (decodedFrame) return true;
    auto* decoded = static_cast<uint8_t*>(std::calloc(DECODED_FRAME_BYTES, 1));
    auto* display = static_cast<uint8_t*>(std::calloc(DISPLAY_FRAME_BYTES, 1));
    auto* pcm = static_cast<int16_t*>(std::calloc(PCM_BUFFER_BYTES, 1));
    if (!decoded || !display || !pcm) {
        std::free(decoded);
        std::free(display);
        std::free(pcm);
        return false;
    }
    decodedFrame = decoded;
    displayFrame = display;
    pcmBuffer = pcm;
    return true;
}
