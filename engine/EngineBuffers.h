// The engine's work buffers of one playback: decoded pictures, the scaled picture for the screen
// and decoded sound. Allocated with the playback's session; used by its playback thread only.
// The fixed buffers serve Sorenson H.263 and MP3; pictures of the other codecs stay in their
// decoder's frames and are scaled into a buffer sized from the display area.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t DECODED_FRAME_BYTES = 524288;
constexpr uint32_t DISPLAY_FRAME_BYTES = 262144;
constexpr uint32_t PCM_BUFFER_BYTES = 16192;
constexpr uint32_t PCM_BUFFER_SAMPLES = 8096;

struct EngineBuffers {
    EngineBuffers() = default;
    ~EngineBuffers();
    EngineBuffers(const EngineBuffers&) = delete;
    EngineBuffers& operator=(const EngineBuffers&) = delete;

    // Allocates the three zeroed buffers, owned here; false if an allocation failed (then none is
    // kept).
    bool Allocate();

    // A buffer of at least `bytes` for the scaled picture of the other codecs, kept and grown as
    // the display area needs; null when memory ran out (the old one is kept then).
    uint8_t* AreaPicture(size_t bytes);

    uint8_t* decodedFrame = nullptr;
    uint8_t* displayFrame = nullptr;
    int16_t* pcmBuffer = nullptr;

  private:
    uint8_t* areaPicture_ = nullptr;
    size_t areaPictureBytes_ = 0;
};
