/*
 * Checks an FLV held in memory and splits it into tags. WalkFlv reads the 9-byte-or-longer header,
 * then alternates a previous-tag size and a tag, and checks each size against the length of the
 * tag before it. Each video or audio body goes through SplitVideo or SplitAudio, and script tags
 * go through ReadMetadata. The first fault stops the walk with `error` set, keeping the tags
 * already read. WalkFlvFile loads a whole file and hands it to WalkFlv.
 */
#include "tools/media/FlvTagWalk.h"

#include <bit>
#include <fstream>
#include <iterator>

namespace {

// Reads `n` bytes, at most 4, as a big-endian number.
uint32_t Be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Sign-extends the 24-bit value. For example, FF FF FE gives 16777214 - 16777216 = -2.
int32_t SignedBe24(const uint8_t* p) {
    const uint32_t v = Be(p, 3);
    return (v & 0x800000) ? int32_t(v) - (1 << 24) : int32_t(v);
}

bool SplitVideo(const std::vector<uint8_t>& body, WalkedVideo* v, std::string* error) {
    if (body.empty()) {
        *error = "empty video body";
        return false;
    }
    // The top bit picks the extended layout, where the low nibble is the packet type rather than
    // the codec id.
    v->extended = (body[0] & 0x80) != 0;
    v->frameType = (body[0] >> 4) & 7;
    size_t pos = 1;
    if (v->extended) {
        v->packetType = body[0] & 0x0F;
        if (body.size() < 5) {
            *error = "extended video body shorter than its FourCC";
            return false;
        }
        // In the extended layout, bytes 1..4 hold the FourCC and the payload starts at byte 5.
        v->fourCc = Be(&body[1], 4);
        pos = 5;
        // Only hvc1 and avc1 coded frames carry a composition offset.
        const bool hasOffset =
            v->packetType == 1 && (v->fourCc == 0x68766331 || v->fourCc == 0x61766331);
        if (hasOffset) {
            if (body.size() < 8) {
                *error = "extended video body shorter than its composition offset";
                return false;
            }
            // The offset takes bytes 5..7, so the payload starts at byte 8.
            v->compositionMs = SignedBe24(&body[5]);
            pos = 8;
        }
    } else {
        // Classic codecs other than AVC (7) keep packetType at -1 and their payload starts right
        // after byte 0.
        v->codecId = body[0] & 0x0F;
        if (v->codecId == 7) {
            if (body.size() < 5) {
                *error = "AVC body shorter than its header";
                return false;
            }
            // For AVC, the packet type is followed by a signed 24-bit composition offset, and the
            // payload starts at byte 5.
            v->packetType = body[1];
            v->compositionMs = SignedBe24(&body[2]);
            pos = 5;
        }
    }
    v->payload.assign(body.begin() + long(pos), body.end());
    return true;
}

bool SplitAudio(const std::vector<uint8_t>& body, WalkedAudio* a, std::string* error) {
    if (body.empty()) {
        *error = "empty audio body";
        return false;
    }
    // The first byte packs format (4 bits), rate index (2), sample size (1) and channels (1). For
    // example, 0x2E gives format 2, rate index 3, 16-bit, mono.
    a->soundFormat = body[0] >> 4;
    a->rateIndex = (body[0] >> 2) & 3;
    a->sixteenBit = (body[0] & 2) != 0;
    a->stereo = (body[0] & 1) != 0;
    size_t pos = 1;
    // AAC (format 10) has a second byte, the AAC packet type, before its payload.
    if (a->soundFormat == 10) {
        if (body.size() < 2) {
            *error = "AAC body without its packet type";
            return false;
        }
        a->aacPacketType = body[1];
        pos = 2;
    }
    a->payload.assign(body.begin() + long(pos), body.end());
    return true;
}

// AMF0 onMetaData: a string, then an ECMA array or object of named values. Numbers and booleans
// are kept; strings are skipped; anything else ends the reading.
void ReadMetadata(const std::vector<uint8_t>& b, std::map<std::string, double>* out) {
    size_t pos = 0;
    auto have = [&](size_t n) { return pos + n <= b.size(); };
    // The name must be an AMF0 string (marker 2) with a 2-byte length.
    if (!have(3) || b[0] != 2) return;
    const size_t nameLength = Be(&b[1], 2);
    pos = 3;
    if (!have(nameLength) ||
        std::string(b.begin() + 3, b.begin() + 3 + long(nameLength)) != "onMetaData")
        return;
    pos += nameLength;
    if (!have(1)) return;
    // An ECMA array (marker 8) has a 4-byte count after its marker, and the count is skipped along
    // with the marker. An object (marker 3) has only its marker.
    if (b[pos] == 8) {
        if (!have(5)) return;
        pos += 5;
    } else if (b[pos] == 3) {
        pos += 1;
    } else {
        return;
    }
    while (have(3)) {
        const size_t keyLength = Be(&b[pos], 2);
        // An empty key followed by marker 9 is the object-end marker.
        if (keyLength == 0 && b[pos + 2] == 9) return;
        pos += 2;
        if (!have(keyLength + 1)) return;
        const std::string key(b.begin() + long(pos), b.begin() + long(pos + keyLength));
        pos += keyLength;
        const uint8_t marker = b[pos++];
        if (marker == 0 && have(8)) {
            // An AMF0 number is an 8-byte big-endian IEEE double, reassembled from two 32-bit
            // halves.
            const uint64_t bits = uint64_t(Be(&b[pos], 4)) << 32 | Be(&b[pos + 4], 4);
            (*out)[key] = std::bit_cast<double>(bits);
            pos += 8;
        } else if (marker == 1 && have(1)) {
            (*out)[key] = b[pos++] ? 1 : 0;
        } else if (marker == 2 && have(2)) {
            // A string's value is skipped by its 2-byte length.
            pos += 2 + Be(&b[pos], 2);
        } else {
            return;
        }
    }
}

}  // namespace

FlvWalk WalkFlv(const std::vector<uint8_t>& bytes) {
    FlvWalk walk;
    // Thirteen bytes are the least a file can have: the 9-byte header plus the first previous-tag
    // size.
    if (bytes.size() < 13 || bytes[0] != 'F' || bytes[1] != 'L' || bytes[2] != 'V') {
        walk.error = "not an FLV header";
        return walk;
    }
    walk.audioFlag = (bytes[4] & 4) != 0;
    walk.videoFlag = (bytes[4] & 1) != 0;
    const uint32_t headerSize = Be(&bytes[5], 4);
    // The header size must leave room for the previous-tag size that follows it.
    if (headerSize < 9 || headerSize + 4 > bytes.size()) {
        walk.error = "bad header size";
        return walk;
    }
    size_t pos = headerSize;
    // The first previous-tag size must be 0, since no tag comes before it.
    uint32_t expectedPrevious = 0;
    while (true) {
        if (pos + 4 > bytes.size()) {
            walk.error = "file ends inside a previous-tag size";
            return walk;
        }
        const uint32_t previous = Be(&bytes[pos], 4);
        if (previous != expectedPrevious) {
            walk.error = "previous-tag size " + std::to_string(previous) + " at offset " +
                         std::to_string(pos) + ", expected " + std::to_string(expectedPrevious);
            return walk;
        }
        pos += 4;
        // A file that ends right after a previous-tag size is complete, and `error` stays empty.
        if (pos == bytes.size()) return walk;
        if (pos + 11 > bytes.size()) {
            walk.error = "file ends inside a tag header at offset " + std::to_string(pos);
            return walk;
        }
        WalkedTag tag;
        tag.offset = pos;
        tag.type = bytes[pos];
        const uint32_t size = Be(&bytes[pos + 1], 3);
        // The low 24 bits come first, then the extended high byte. For example, 00 00 10 01 gives
        // 0x01000010.
        tag.timestampMs = Be(&bytes[pos + 4], 3) | uint32_t(bytes[pos + 7]) << 24;
        if (Be(&bytes[pos + 8], 3) != 0) {
            walk.error = "stream id not 0 at offset " + std::to_string(pos);
            return walk;
        }
        if (pos + 11 + size > bytes.size()) {
            walk.error = "file ends inside a tag body at offset " + std::to_string(pos);
            return walk;
        }
        tag.body.assign(bytes.begin() + long(pos + 11), bytes.begin() + long(pos + 11 + size));
        std::string fault;
        if (tag.type == 9 && !SplitVideo(tag.body, &tag.video, &fault)) {
            walk.error = fault + " at offset " + std::to_string(pos);
            return walk;
        }
        if (tag.type == 8 && !SplitAudio(tag.body, &tag.audio, &fault)) {
            walk.error = fault + " at offset " + std::to_string(pos);
            return walk;
        }
        // Script tags are read until one yields an entry.
        if (tag.type == 18 && walk.metadata.empty()) ReadMetadata(tag.body, &walk.metadata);
        walk.tags.push_back(std::move(tag));
        // The next previous-tag size must equal this tag's header plus its body.
        expectedPrevious = 11 + size;
        pos += 11 + size;
    }
}

FlvWalk WalkFlvFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FlvWalk walk;
        walk.error = "cannot open " + path;
        return walk;
    }
    // The whole file is read into memory before the walk begins.
    return WalkFlv(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
}
