// What the demultiplexer tells about each sample it hands on: kind, codec, role, key frame, decode
// and presentation time, and for audio the tag's sound flags. Travels with the sample through the
// player's packet ring to the decoder of its codec.
#pragma once

#include <cstdint>

enum PacketKind : uint8_t { PACKET_VIDEO = 0, PACKET_AUDIO = 1 };

// Video codecs. 0-4 are the classic codec ids 2-6 less two, as they always were; new ones follow.
enum VideoCodec : uint8_t {
    VIDEO_SORENSON_H263 = 0,  // codec id 2
    VIDEO_SCREEN = 1,         // codec id 3
    VIDEO_VP6 = 2,            // codec id 4
    VIDEO_VP6_ALPHA = 3,      // codec id 5
    VIDEO_SCREEN_V2 = 4,      // codec id 6
    VIDEO_AVC = 5,            // codec id 7 (H.264)
    VIDEO_HEVC = 6,           // extended header, FourCC hvc1
    VIDEO_AV1 = 7,            // extended header, FourCC av01
    VIDEO_VP9 = 8,            // extended header, FourCC vp09
};

// Audio codecs. 0-4 are the classic sound formats 0, 1, 2, 5 and 6, as before.
enum AudioCodec : uint8_t {
    AUDIO_PCM_PLATFORM = 0,    // sound format 0, linear PCM in the writer's byte order
    AUDIO_ADPCM = 1,           // 1
    AUDIO_MP3 = 2,             // 2
    AUDIO_NELLYMOSER_8K = 3,   // 5, 8 kHz mono
    AUDIO_NELLYMOSER = 4,      // 6, at the flags' rate
    AUDIO_PCM_LE = 5,          // 3, linear PCM little-endian
    AUDIO_NELLYMOSER_16K = 6,  // 4, 16 kHz mono
    AUDIO_G711_ALAW = 7,       // 7
    AUDIO_G711_MULAW = 8,      // 8
    AUDIO_AAC = 9,             // 10
    AUDIO_SPEEX = 10,          // 11, 16 kHz
    AUDIO_MP3_8K = 11,         // 14
};

// What a packet is to its decoder.
enum PacketRole : uint8_t {
    ROLE_CODED_FRAME = 0,    // a picture or a block of sound
    ROLE_CONFIGURATION = 1,  // decoder configuration: AVC/HEVC/AV1/VP9 record, AudioSpecificConfig
    ROLE_END_OF_SEQUENCE = 2,
};

// Video frame types as frameTypeIndex (the classic frame type less one).
enum VideoFrameType : uint8_t {
    FRAME_KEY = 0,
    FRAME_INTER = 1,
    FRAME_DISPOSABLE_INTER = 2,
    FRAME_GENERATED_KEY = 3,
    FRAME_COMMAND = 4,  // a command to the player, not a picture: never handed on
};

struct MediaPacketInfo {
    uint8_t kind = PACKET_VIDEO;      // a PacketKind
    uint8_t codec = 0;                // a VideoCodec or AudioCodec, by kind
    uint8_t role = ROLE_CODED_FRAME;  // a PacketRole
    uint8_t frameTypeIndex = 0;       // video: a VideoFrameType; audio: 0
    uint32_t timestamp = 0;           // decode time, ms: the tag's full time stamp
    int32_t compositionOffset = 0;    // ms; presentation time = timestamp + compositionOffset
    // Audio: bits 3-0 of the tag's first byte (rate 3-2, 16-bit 1, stereo 0); video: the VP6
    // adjustment byte (crop), else 0.
    uint8_t formatBits = 0;

    bool IsKeyFrame() const {
        return kind == PACKET_AUDIO || frameTypeIndex == FRAME_KEY ||
               frameTypeIndex == FRAME_GENERATED_KEY;
    }
    int64_t PresentationTime() const { return int64_t{timestamp} + compositionOffset; }

    // Sound flags as the tag states them; see AudioSampleRate for the rate a codec really has.
    uint32_t FlagsSampleRate() const { return kFlagRates[(formatBits >> 2) & 3]; }
    int BitsPerSample() const { return (formatBits & 0x02) ? 16 : 8; }
    int Channels() const { return (formatBits & 0x01) ? 2 : 1; }

    // The rate of the sound: fixed by the codec for some, else the flags' rate. AAC's rate is in
    // its configuration, whatever the flags say (they always say 44 kHz).
    uint32_t AudioSampleRate() const {
        switch (codec) {
            case AUDIO_NELLYMOSER_8K:
            case AUDIO_G711_ALAW:
            case AUDIO_G711_MULAW:
            case AUDIO_MP3_8K:
                return 8000;
            case AUDIO_NELLYMOSER_16K:
            case AUDIO_SPEEX:
                return 16000;
            default:
                return FlagsSampleRate();
        }
    }

    static constexpr uint32_t kFlagRates[4] = {5512, 11025, 22050, 44100};
};
