// Coded pictures and sound blocks from a stream into the libavcodec decoders. The first byte picks
// the decoder (below 0x80 a video codec, else a sound format with the flags in its low nibble), a
// two-byte length and that many bytes of configuration follow, then samples cut by a two-byte
// length each; a sample's first byte gives its composition offset and whether it is a key frame.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/AvAudioDecoder.h"
#include "engine/AvVideoDecoder.h"

namespace {

constexpr uint8_t kVideoCodecs[] = {VIDEO_SCREEN, VIDEO_VP6,  VIDEO_VP6_ALPHA, VIDEO_SCREEN_V2,
                                    VIDEO_AVC,    VIDEO_HEVC, VIDEO_AV1,       VIDEO_VP9};
constexpr uint8_t kAudioCodecs[] = {AUDIO_PCM_PLATFORM, AUDIO_ADPCM,      AUDIO_NELLYMOSER_8K,
                                    AUDIO_NELLYMOSER,   AUDIO_PCM_LE,     AUDIO_NELLYMOSER_16K,
                                    AUDIO_G711_ALAW,    AUDIO_G711_MULAW, AUDIO_AAC,
                                    AUDIO_SPEEX,        AUDIO_MP3_8K};

void TakePictures(CAvVideoDecoder& decoder) {
    while (const AVFrame* f = decoder.Receive()) {
        if (f->width <= 0 || f->height <= 0 || int64_t{f->width} * f->height > 4096 * 4096)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t selector = data[0];
    const size_t configLength = size_t{data[1]} << 8 | data[2];
    size_t pos = 3;
    if (pos + configLength > size) return 0;
    const uint8_t* config = configLength ? data + pos : nullptr;
    pos += configLength;

    MediaPacketInfo info;
    CAvVideoDecoder video;
    CAvAudioDecoder audio;
    if (selector < 0x80) {
        info.kind = PACKET_VIDEO;
        info.codec = kVideoCodecs[selector % sizeof kVideoCodecs];
        if (video.Open(info.codec, config, uint32_t(configLength)) != 0) return 0;
    } else {
        info.kind = PACKET_AUDIO;
        info.codec = kAudioCodecs[(selector >> 4) % sizeof kAudioCodecs];
        info.formatBits = selector & 0x0F;
        if (audio.Open(info, config, uint32_t(configLength)) != 0) return 0;
    }

    std::vector<int16_t> pcm;
    uint32_t time = 0;
    while (pos + 3 <= size) {
        const uint8_t head = data[pos];
        size_t length = size_t{data[pos + 1]} << 8 | data[pos + 2];
        pos += 3;
        if (length > size - pos) length = size - pos;
        info.timestamp = time;
        info.compositionOffset = int8_t(head);
        info.frameTypeIndex = (head & 1) ? FRAME_KEY : FRAME_INTER;
        time += 40;
        if (info.kind == PACKET_VIDEO) {
            video.Send(data + pos, uint32_t(length), info);
            TakePictures(video);
        } else {
            audio.Decode(data + pos, uint32_t(length), &pcm);
            if (pcm.size() % AV_AUDIO_OUTPUT_CHANNELS != 0) __builtin_trap();
            pcm.clear();
        }
        pos += length;
    }
    if (info.kind == PACKET_VIDEO) {
        video.Drain();
        TakePictures(video);
    } else {
        audio.Drain(&pcm);
        if (pcm.size() % AV_AUDIO_OUTPUT_CHANNELS != 0) __builtin_trap();
    }
    return 0;
}
