// Program-wide work buffers of the engine, allocated once by the player process at start-up.
#pragma once

#include <cstdint>

constexpr uint32_t DECODED_FRAME_BYTES = 524288;
constexpr uint32_t DISPLAY_FRAME_BYTES = 262144;
constexpr uint32_t PCM_BUFFER_BYTES = 16192;
constexpr uint32_t PCM_BUFFER_SAMPLES = 8096;

struct EngineBuffers {
    uint8_t* decodedFrame = nullptr;
    uint8_t* displayFrame = nullptr;
    int16_t* pcmBuffer = nullptr;
};

extern EngineBuffers g_engineBuffers;

// False if an allocation failed (then none is kept).
bool AllocateEngineBuffers();
void ReleaseEngineBuffers();
