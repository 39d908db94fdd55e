// Sorenson H.263 ("flv") decoding through libavcodec; the picture is handed over as RGB565.
// Playback thread only.
#pragma once

#include <cstdint>

#include "base/crtdbg.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;

class CFlvVideoDecoder : public TrackedObject {
  public:
    CFlvVideoDecoder() = default;
    // 0, ERR_OUT_OF_MEMORY, ERR_CODEC_OPEN or ERR_CODEC_MISSING.
    virtual int Open(int bytesPerPixel);
    // Decodes one sample into `out` as RGB565 with rows of width * 2 bytes (room in *inoutBytes; on
    // success the picture's byte count). skipConvert: decode only, leave `out` untouched. 0 (no
    // picture: *gotPicture 0 and *inoutBytes 0); ERR_TOO_LARGE, *gotPicture 1 and nothing written,
    // when the picture exceeds the room or DECODED_FRAME_BYTES; ERR_NO_VIDEO_DECODER when not open.
    virtual int Decode(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* inoutBytes,
                       uint8_t* gotPicture, int* width, int* height, int skipConvert);
    virtual void Close();
    virtual ~CFlvVideoDecoder();

  private:
    const AVCodec* codec_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVBufferRef* input_ = nullptr;  // the sample with zeroed padding, lent to the packets
    uint32_t paddedCapacity_ = 0;
    int bytesPerPixel_ = 0;
    uint32_t decodedCount_ = 0;
};
