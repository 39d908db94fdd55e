/*
 * Turns one FLV file into an endless live stream. Load walks the file's tags once and keeps the
 * audio and video tags from the first key frame on, with their times measured from that frame. It
 * also builds the opening bytes: the header, live metadata and the decoder configurations. NextTag
 * then hands out the kept tags in order for one Cursor, wrapping to the first tag and raising the
 * cursor's time base by one lap each time it passes the end. Every tag is serialized by
 * FlvTagBytes, and the helpers in the anonymous namespace classify tag bodies and write the AMF0
 * values of the metadata. Load resets all state before anything else, so a failed Load leaves
 * nothing to stream, and it must finish before any NextTag call.
 */
#include "tools/service/LiveFlvLoop.h"

#include <cstring>
#include <fstream>

namespace {

constexpr uint8_t kAudioTag = 8;
constexpr uint8_t kVideoTag = 9;
constexpr uint8_t kScriptTag = 18;
constexpr size_t kTagHeadSize = 11;
// A lap's last tag lasts this long when the file gives no better step.
constexpr uint32_t kDefaultFrameMs = 40;

// Reads a 24-bit big-endian value, the width FLV uses for tag sizes and the low bits of time
// stamps; bytes 01 02 03 give 0x010203.
uint32_t Be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// A decoder configuration: the tag that sets a decoder up rather than carrying a frame or a block.
bool IsDecoderConfiguration(uint8_t type, const std::string& body) {
    // A body needs both the flags byte and the packet-type byte to be a configuration; shorter
    // bodies are treated as frames.
    if (body.size() < 2) return false;
    const auto first = static_cast<uint8_t>(body[0]);
    const auto second = static_cast<uint8_t>(body[1]);
    if (type == kAudioTag) return (first >> 4) == 10 && second == 0;  // AAC sequence header
    if (type != kVideoTag) return false;
    if (first & 0x80) return (first & 0x0F) == 0;  // extended header: sequence start
    const uint8_t codec = first & 0x0F;
    return (codec == 7 || codec == 12) && second == 0;  // AVC / HEVC sequence header
}

// Bits 4 to 6 of a video tag's first byte hold the frame type, and 1 marks a key frame; masking
// with 7 leaves out the extended-header bit. Audio tags and empty bodies never count, so a file
// without video never starts a lap.
bool IsKeyFrame(uint8_t type, const std::string& body) {
    return type == kVideoTag && !body.empty() && ((static_cast<uint8_t>(body[0]) >> 4) & 7) == 1;
}

// AMF0 string without its type marker: a two-byte big-endian length, then the bytes.
void AmfName(std::string* out, const std::string& name) {
    out->push_back(static_cast<char>(name.size() >> 8));
    out->push_back(static_cast<char>(name.size() & 0xFF));
    *out += name;
}

// AMF0 number: the name, marker 0, then the eight bytes of the double, most significant first;
// memcpy copies the bit pattern, and the static_assert makes sure it fills 64 bits.
void AmfNumber(std::string* out, const std::string& name, double value) {
    AmfName(out, name);
    out->push_back(0);  // number
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) out->push_back(static_cast<char>(bits >> shift));
}

// AMF0 boolean: the name, marker 1, then a single byte of 0 or 1.
void AmfBoolean(std::string* out, const std::string& name, bool value) {
    AmfName(out, name);
    out->push_back(1);  // boolean
    out->push_back(value ? 1 : 0);
}

// onMetaData naming the codecs and no duration: a live stream has none.
std::string LiveMetadata(int videoCodec, int audioCodec) {
    std::string body;
    body.push_back(2);  // string
    AmfName(&body, "onMetaData");
    body.push_back(8);  // ECMA array
    // The ECMA array's entry count is "live" plus one for each codec that was seen; with both
    // codecs known it is 3, so only the lowest of its four bytes is ever non-zero.
    const int count = 1 + (videoCodec >= 0) + (audioCodec >= 0);
    body += std::string("\0\0\0", 3);
    body.push_back(static_cast<char>(count));
    AmfBoolean(&body, "live", true);
    if (videoCodec >= 0) AmfNumber(&body, "videocodecid", videoCodec);
    if (audioCodec >= 0) AmfNumber(&body, "audiocodecid", audioCodec);
    // An empty name (two zero bytes) followed by the object-end marker 9 closes the array.
    body += std::string("\0\0\x09", 3);
    return body;
}

}  // namespace

// Head layout: type, 24-bit body size, the low 24 bits of the time, the byte holding time bits 24
// to 31, then three zero stream-id bytes. The trailing previous-tag size is the head plus the
// body: a 100-byte body gives 111, in a 115-byte result.
std::string FlvTagBytes(uint8_t type, uint64_t timeMs, const std::string& body) {
    const auto size = static_cast<uint32_t>(body.size());
    const auto time = static_cast<uint32_t>(timeMs);
    std::string tag;
    tag.reserve(kTagHeadSize + body.size() + 4);
    const uint8_t head[kTagHeadSize] = {type,
                                        static_cast<uint8_t>(size >> 16),
                                        static_cast<uint8_t>(size >> 8),
                                        static_cast<uint8_t>(size),
                                        static_cast<uint8_t>(time >> 16),
                                        static_cast<uint8_t>(time >> 8),
                                        static_cast<uint8_t>(time),
                                        static_cast<uint8_t>(time >> 24),
                                        0,
                                        0,
                                        0};
    tag.append(reinterpret_cast<const char*>(head), kTagHeadSize);
    tag += body;
    const uint32_t previous = size + kTagHeadSize;
    for (int shift = 24; shift >= 0; shift -= 8)
        tag.push_back(static_cast<char>(previous >> shift));
    return tag;
}

bool LiveFlvLoop::Load(const std::string& path) {
    // Cleared first so that every early return leaves Loaded() false.
    opening_.clear();
    tags_.clear();
    lapMs_ = 0;
    // Opened at the end so that tellg gives the file size without reading it.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff fileSize = in.tellg();
    // 13 bytes is the smallest possible FLV: the 9-byte header plus the first 4-byte previous-tag
    // size.
    if (fileSize < 13 || static_cast<uint64_t>(fileSize) > LIVE_LOOP_MAX_FILE_BYTES) return false;
    in.seekg(0);
    uint8_t header[9];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, "FLV", 3) != 0)
        return false;
    // Header bytes 5 to 8 give the big-endian offset of the data, which is where the walk begins.
    const uint32_t headerSize = (uint32_t{header[5]} << 24) | (uint32_t{header[6]} << 16) |
                                (uint32_t{header[7]} << 8) | header[8];
    if (headerSize < 9 || headerSize > static_cast<uint64_t>(fileSize)) return false;

    std::string configurations;
    // -1 means no tag of that kind was seen; LiveMetadata then leaves that codec out.
    int videoCodec = -1;
    int audioCodec = -1;
    bool started = false;
    uint32_t startMs = 0;
    uint32_t lastVideoMs = 0;
    uint32_t videoStepMs = kDefaultFrameMs;
    // Tags start after the header and the first previous-tag size; they are read one at a time
    // (the file is never held whole), and a cut tag ends the walk.
    in.seekg(headerSize + 4);
    uint8_t head[kTagHeadSize];
    // A short read, at the end of the file or partway into a head, stops the loop, and the tags
    // kept so far stay.
    while (in.read(reinterpret_cast<char*>(head), kTagHeadSize)) {
        const uint32_t size = Be24(head + 1);
        const uint32_t time = Be24(head + 4) | (uint32_t{head[7]} << 24);
        // Only the low five bits name the tag type; the bits above them are masked off.
        const uint8_t type = head[0] & 0x1F;
        if (type != kAudioTag && type != kVideoTag) {
            // The file's metadata is replaced; anything else is skipped.
            if (!in.seekg(size + 4, std::ios::cur)) break;
            continue;
        }
        std::string body(size, '\0');
        uint8_t previous[4];
        if (!in.read(body.data(), size) || !in.read(reinterpret_cast<char*>(previous), 4)) break;
        // An empty body says nothing about its codec or frame kind, so it is skipped.
        if (body.empty()) continue;
        // Each codec is taken from the first non-empty tag of its kind, before checking whether
        // that tag is a configuration.
        if (type == kVideoTag && videoCodec < 0) videoCodec = static_cast<uint8_t>(body[0]) & 0x0F;
        if (type == kAudioTag && audioCodec < 0) audioCodec = static_cast<uint8_t>(body[0]) >> 4;
        // Configurations that come after the start are neither kept in the lap nor added to the
        // opening.
        if (IsDecoderConfiguration(type, body)) {
            // Sent once, before the first lap: a live server repeats them only when they change.
            if (!started) configurations += FlvTagBytes(type, 0, body);
            continue;
        }
        // Audio and video before the first key frame are dropped, and that frame's time becomes
        // zero for the whole lap.
        if (!started) {
            if (!IsKeyFrame(type, body)) continue;
            started = true;
            startMs = time;
        }
        // Tags stamped earlier than the starting key frame, such as audio lagging slightly behind
        // it, are dropped so that time - startMs cannot wrap.
        if (time < startMs) continue;
        if (type == kVideoTag) {
            // The step is the gap between two video stamps when it is under one second, and the
            // last such gap wins. With startMs 1000, frames at 1000 and 1040 give 40; the first
            // frame only sets lastVideoMs, because 0 < startMs.
            if (time > lastVideoMs && lastVideoMs >= startMs && time - lastVideoMs < 1000)
                videoStepMs = time - lastVideoMs;
            lastVideoMs = time;
        }
        tags_.push_back(Tag{type, time - startMs, std::move(body)});
    }
    if (tags_.empty()) return false;
    uint32_t lastMs = 0;
    // Takes the largest time, not the last tag's, since an audio tag can follow a later-stamped
    // video tag.
    for (const Tag& tag : tags_) lastMs = tag.timeMs > lastMs ? tag.timeMs : lastMs;
    // A lap runs one video step past its latest tag: a last stamp of 9960 with a step of 40 gives
    // 10000, so the next lap's first tag lands one frame after it.
    lapMs_ = uint64_t{lastMs} + videoStepMs;

    // Header with the file's audio and video flags, previous-tag size 0.
    opening_.assign("FLV\x01", 4);
    // Keeps only the audio (0x04) and video (0x01) flags of the file's header.
    opening_.push_back(static_cast<char>(header[4] & 0x05));
    opening_ += std::string("\0\0\0\x09\0\0\0\0", 8);
    // The metadata is a script tag at time 0, followed by the configurations gathered before the
    // start.
    opening_ += FlvTagBytes(kScriptTag, 0, LiveMetadata(videoCodec, audioCodec));
    opening_ += configurations;
    return true;
}

// Returns an empty string and leaves timeMs unset when nothing is loaded. Each client's state
// lives only in its Cursor, so this const method changes nothing shared.
std::string LiveFlvLoop::NextTag(Cursor* cursor, uint64_t* timeMs) const {
    if (tags_.empty()) return {};
    // With 3 tags and a lap of 10000 ms, the fourth call wraps to index 0 with a base of 10000, so
    // the first tag goes out at 10000 plus its own time.
    if (cursor->next >= tags_.size()) {
        cursor->next = 0;
        cursor->lapBaseMs += lapMs_;
    }
    const Tag& tag = tags_[cursor->next++];
    *timeMs = cursor->lapBaseMs + tag.timeMs;
    return FlvTagBytes(tag.type, *timeMs, tag.body);
}
