/*
 * Serialises MediaSamples into an enhanced FLV image: a header, an onMetaData script tag, then
 * video and audio tags in time order. EnhancedFlvBytes first builds every tag body into a
 * PendingTag: sequence start and end, coded frames with the extended FourCC header, and the AAC
 * configuration and raw frames. It then stable-sorts them by time and order and writes each one
 * through PutTag into a ByteSink. FlvTimeShiftMs supplies the shift that moves the earliest DTS to
 * zero. WriteEnhancedFlv writes the bytes to a .part file and renames it onto the target.
 */
#include "tools/media/EnhancedFlvWriter.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

// Takes the most significant byte first, so 0x41424344 gives "ABCD".
std::string FourCcText(uint32_t fourCc) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = char(fourCc >> (24 - 8 * i));
    return text;
}

namespace {

// Big-endian writers; U16, U24 and U32 keep only the low 16, 24 or 32 bits of their argument.
class ByteSink {
  public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint32_t v) {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void U24(uint32_t v) {
        U8(uint8_t(v >> 16));
        U16(v & 0xFFFF);
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Append(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void AmfString(const std::string& s) {
        U16(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void AmfNumber(const std::string& key, double value) {
        AmfString(key);
        U8(0);  // number
        // AMF numbers are IEEE doubles stored big-endian, so the high word goes first.
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        U32(uint32_t(bits >> 32));
        U32(uint32_t(bits));
    }
    void AmfBool(const std::string& key, bool value) {
        AmfString(key);
        U8(1);
        U8(value ? 1 : 0);
    }
    std::vector<uint8_t> bytes;
};

// Appends one tag and the previous-tag-size word that follows it.
void PutTag(ByteSink& out, uint8_t type, int64_t timeMs, const std::vector<uint8_t>& body) {
    // The low 24 bits of the time come first, then bits 24–31 in the extended byte: 0x01000005 is
    // written as 000005 and then 01.
    const uint32_t t = uint32_t(timeMs);
    out.U8(type);
    out.U24(uint32_t(body.size()));
    out.U24(t & 0xFFFFFF);
    out.U8(uint8_t(t >> 24));
    out.U24(0);  // stream id
    out.Append(body);
    // The previous-tag-size word is the 11 header bytes plus the body.
    out.U32(uint32_t(11 + body.size()));
}

uint8_t AudioFlags(const AudioTrack& audio) {
    const uint8_t stereo = audio.channels >= 2 ? 1 : 0;
    // 0xAF packs format 10 in the high nibble, then rate code 3, 16-bit and stereo.
    if (audio.kind == AudioKind::Aac) return 0xAF;  // the format fixes 44 kHz, 16 bit, stereo
    if (audio.sampleRate == 8000) return uint8_t(14 << 4 | 1 << 1 | stereo);
    uint8_t rate = 3;
    if (audio.sampleRate <= 12000)
        rate = 1;
    else if (audio.sampleRate <= 24000)
        rate = 2;
    // For example, stereo 44100 Hz MP3 gives 2<<4 | 3<<2 | 1<<1 | 1 = 0x2F, while 22050 Hz gets
    // rate code 2 and 11025 Hz rate code 1.
    return uint8_t(2 << 4 | rate << 2 | 1 << 1 | stereo);
}

// Matches the format nibble AudioFlags writes: 10 for AAC, 14 for 8 kHz MP3, and 2 for any other
// MP3.
double AudioCodecId(const AudioTrack& audio) {
    if (audio.kind == AudioKind::Aac) return 10;
    return audio.sampleRate == 8000 ? 14 : 2;
}

std::vector<uint8_t> MetadataBody(const MediaSamples& media) {
    ByteSink s;
    s.U8(2);  // string
    s.AmfString("onMetaData");
    const bool video = media.video.fourCc != VideoFourCc::None;
    const bool audio = media.audio.kind != AudioKind::None;
    s.U8(8);  // ECMA array
    // The count must match the properties written below: duration always, plus four for video and
    // three for audio, so a file with both tracks gives 8.
    s.U32(uint32_t(1 + (video ? 4 : 0) + (audio ? 3 : 0)));
    s.AmfNumber("duration", media.durationSeconds);
    if (video) {
        s.AmfNumber("width", media.video.width);
        s.AmfNumber("height", media.video.height);
        s.AmfNumber("framerate", media.video.frameRate);
        // Writers of the extended header give the FourCC's number as the codec id.
        s.AmfNumber("videocodecid", double(uint32_t(media.video.fourCc)));
    }
    if (audio) {
        s.AmfNumber("audiocodecid", AudioCodecId(media.audio));
        s.AmfNumber("audiosamplerate", media.audio.sampleRate);
        s.AmfBool("stereo", media.audio.channels >= 2);
    }
    s.U24(9);  // object end
    return s.bytes;
}

std::vector<uint8_t> VideoBody(uint32_t fourCc, int frameType, VideoPacketType type,
                               const std::vector<uint8_t>* payload, const int32_t* offsetMs) {
    ByteSink s;
    // The high bit marks the extended header, bits 4–6 hold the frame type (1 key, 2 inter), and
    // the low nibble holds the packet type.
    s.U8(uint8_t(0x80 | frameType << 4 | uint8_t(type)));
    s.U32(fourCc);
    // The composition offset is written as 24-bit two's complement, so -40 is written as FFFFD8.
    if (offsetMs) s.U24(uint32_t(*offsetMs) & 0xFFFFFF);
    if (payload) s.Append(*payload);
    return s.bytes;
}

struct PendingTag {
    int64_t timeMs;
    int order;  // keeps configuration tags first and the read order among equal times
    uint8_t type;
    std::vector<uint8_t> body;
};

}  // namespace

// The result is never negative: earliest starts at 0, so only a negative DTS shifts, and an
// earliest DTS of -42 gives 42.
int64_t FlvTimeShiftMs(const MediaSamples& media) {
    int64_t earliest = 0;
    for (const auto* samples : {&media.video.samples, &media.audio.samples})
        for (const MediaSample& s : *samples) earliest = std::min(earliest, s.dtsMs);
    return -earliest;
}

std::vector<uint8_t> EnhancedFlvBytes(const MediaSamples& media, const FlvWriteOptions& options,
                                      std::string* error) {
    const bool hasVideo = media.video.fourCc != VideoFourCc::None;
    const bool hasAudio = media.audio.kind != AudioKind::None;
    // Fails when there is no track at all or when a present track has no samples; error is filled
    // only when a pointer is given.
    if ((!hasVideo && !hasAudio) || (hasVideo && media.video.samples.empty()) ||
        (hasAudio && media.audio.samples.empty())) {
        if (error) *error = "nothing to write: a track without samples";
        return {};
    }
    const int64_t shift = FlvTimeShiftMs(media);
    std::vector<PendingTag> tags;
    int order = 0;
    if (hasVideo) {
        const uint32_t fourCc = uint32_t(media.video.fourCc);
        // Order -2 at time 0 puts the video sequence start before the AAC configuration (-1) and
        // every frame, whose orders start at 0.
        tags.push_back({0, -2, 9,
                        VideoBody(fourCc, 1, VideoPacketType::SequenceStart,
                                  &media.video.configRecord, nullptr)});
        int64_t last = 0;
        for (const MediaSample& s : media.video.samples) {
            const int64_t offset = s.ptsMs - s.dtsMs;
            // The offset must fit a signed 24-bit field, from -8,388,608 to 8,388,607 ms.
            if (offset < -(1 << 23) || offset >= (1 << 23)) {
                if (error) *error = "composition offset out of 24-bit range";
                return {};
            }
            const int32_t offset32 = int32_t(offset);
            const int frameType = s.key ? 1 : 2;
            std::vector<uint8_t> body;
            // HEVC with a nonzero offset uses CodedFrames with the offset field, and HEVC with a
            // zero offset uses CodedFramesX. Other codecs use CodedFramesX only when the option
            // asks for it, and otherwise CodedFrames without an offset field.
            if (media.video.fourCc == VideoFourCc::Hevc && offset32 != 0)
                body =
                    VideoBody(fourCc, frameType, VideoPacketType::CodedFrames, &s.data, &offset32);
            else if (media.video.fourCc == VideoFourCc::Hevc || options.framesXWithoutOffset)
                body =
                    VideoBody(fourCc, frameType, VideoPacketType::CodedFramesX, &s.data, nullptr);
            else
                body = VideoBody(fourCc, frameType, VideoPacketType::CodedFrames, &s.data, nullptr);
            // The last shifted DTS is kept so the sequence end carries the time of the final
            // frame.
            last = s.dtsMs + shift;
            tags.push_back({last, order++, 9, std::move(body)});
        }
        tags.push_back({last, order++, 9,
                        VideoBody(fourCc, 1, VideoPacketType::SequenceEnd, nullptr, nullptr)});
    }
    if (hasAudio) {
        const uint8_t flags = AudioFlags(media.audio);
        if (media.audio.kind == AudioKind::Aac) {
            std::vector<uint8_t> body{flags, 0};
            body.insert(body.end(), media.audio.config.begin(), media.audio.config.end());
            tags.push_back({0, -1, 8, std::move(body)});
        }
        for (const MediaSample& s : media.audio.samples) {
            std::vector<uint8_t> body{flags};
            // An AAC frame carries packet type 1 after the flags byte, while the configuration tag
            // above uses 0; an MP3 frame has only the flags byte.
            if (media.audio.kind == AudioKind::Aac) body.push_back(1);
            body.insert(body.end(), s.data.begin(), s.data.end());
            tags.push_back({s.dtsMs + shift, order++, 8, std::move(body)});
        }
    }
    // Configuration tags carry the lowest numbers, so at time 0 they lead; otherwise time order.
    // The sequence end stays after the last frame even when audio follows at the same time.
    std::stable_sort(tags.begin(), tags.end(), [](const PendingTag& a, const PendingTag& b) {
        // Every order is distinct, so the comparator never leaves two tags tied.
        return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.order < b.order;
    });

    ByteSink out;
    out.U8('F');
    out.U8('L');
    out.U8('V');
    out.U8(1);
    // Bit 4 marks audio and bit 1 marks video, so a file with both tracks gives 5.
    out.U8(uint8_t((hasAudio ? 4 : 0) | (hasVideo ? 1 : 0)));
    out.U32(9);
    out.U32(0);  // previous tag size of no tag
    // The metadata tag is written at time 0, ahead of all sorted tags.
    PutTag(out, 18, 0, MetadataBody(media));
    for (const PendingTag& tag : tags) PutTag(out, tag.type, tag.timeMs, tag.body);
    return std::move(out.bytes);
}

bool WriteEnhancedFlv(const MediaSamples& media, const std::string& path,
                      const FlvWriteOptions& options, std::string* error) {
    const std::vector<uint8_t> bytes = EnhancedFlvBytes(media, options, error);
    // An empty result means EnhancedFlvBytes has already set the error.
    if (bytes.empty()) return false;
    const std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            if (error) *error = "cannot write " + tmp;
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot rename " + tmp + " to " + path;
        // The partial file is removed after a failed rename, so no .part file is left behind.
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
