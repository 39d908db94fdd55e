// The executable's exported codec entry points: the old single-call libavcodec interface under its
// export names, as thin wrappers over the current library. Only the "flv" (Sorenson H.263) decoder
// is ever registered, so lookups find nothing else. Every function may be called from any thread; a
// codec context belongs to one thread at a time, as in the library.
#pragma once

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;

extern "C" {
// av_free.
void fruit(void* block);
// av_free_static: nothing is held statically any more.
void blueberry(void);
// avcodec_init: one-time initialisation (nothing left to do; safe to call repeatedly).
void breadfruit(void);
// avcodec_register_all: registers the "flv" decoder.
void blackberry(void);
// register_avcodec: adds a codec to the process-wide registration list (a repeat is ignored; the
// list is small and a codec that does not fit is not registered).
void peach(const AVCodec* codec);
// avcodec_find_decoder: the registered decoder for a codec id, or null.
const AVCodec* ananas(int codecId);
// avcodec_alloc_context: a context with default values (release: banana, then fruit), or null.
AVCodecContext* apple(void);
// avcodec_get_context_defaults: resets a context that is not open to its default values.
void apricot(AVCodecContext* context);
// avcodec_alloc_frame: a picture (release with fruit), or null.
AVFrame* feijoa(void);
// avcodec_open: 0 or a negative error.
int pomegranate(AVCodecContext* context, const AVCodec* codec);
// avcodec_decode_video: decodes one whole compressed picture of `size` bytes. Returns the bytes
// consumed (all of them) or a negative error; *gotPicture is non-zero when `picture` holds a
// picture. An empty input asks for a picture still held by the decoder.
int orange(AVCodecContext* context, AVFrame* picture, int* gotPicture, const uint8_t* data,
           int size);
// avcodec_decode_audio: no audio decoder is registered, so always -1 with *frameSize = 0.
int greip(AVCodecContext* context, int16_t* samples, int* frameSize, const uint8_t* data, int size);
// avcodec_close: closes an open context (the context itself is released with fruit).
int banana(AVCodecContext* context);
}
