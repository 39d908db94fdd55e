// The coded samples of one file's video and audio track, as a container gives them: what the
// extended-header FLV writer copies into tags and what its tests compare the tags with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MediaSample {
    int64_t dtsMs = 0;  // decoding time in milliseconds (may be negative before shifting)
    int64_t ptsMs = 0;  // presentation time in milliseconds
    bool key = false;
    std::vector<uint8_t> data;
};

enum class VideoFourCc : uint32_t {
    None = 0,
    Hevc = 0x68766331,  // 'hvc1'
    Av1 = 0x61763031,   // 'av01'
    Vp9 = 0x76703039,   // 'vp09'
};

enum class AudioKind { None, Aac, Mp3 };

struct VideoTrack {
    VideoFourCc fourCc = VideoFourCc::None;
    std::vector<uint8_t> configRecord;  // hvcC, av1C or vpcC body, as the tag carries it
    int width = 0, height = 0;
    double frameRate = 0;
    std::vector<MediaSample> samples;  // in decoding order
};

struct AudioTrack {
    AudioKind kind = AudioKind::None;
    std::vector<uint8_t> config;  // AAC: AudioSpecificConfig
    int sampleRate = 0, channels = 0;
    std::vector<MediaSample> samples;
};

struct MediaSamples {
    VideoTrack video;
    AudioTrack audio;
    double durationSeconds = 0;
};

// The FourCC's four letters ("hvc1"), for messages.
std::string FourCcText(uint32_t fourCc);
