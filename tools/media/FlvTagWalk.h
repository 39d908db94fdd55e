// A strict walk over an FLV file's tags that checks the framing (header, previous-tag sizes, stream
// ids) and splits each audio and video body into its header fields and payload, classic and
// extended video layouts alike. The FLV writer's tests check its output with it; it trusts nothing
// in the bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct WalkedVideo {
    bool extended = false;
    int frameType = 0;  // 1 key, 2 inter, ...
    int codecId = 0;    // classic layout only (7 = AVC)
    int packetType =
        -1;  // extended packet type, or the AVC packet type; -1 when the codec has none
    uint32_t fourCc = 0;  // extended layout only
    int32_t compositionMs = 0;
    std::vector<uint8_t> payload;
};

struct WalkedAudio {
    int soundFormat = 0;
    int rateIndex = 0;
    bool sixteenBit = false;
    bool stereo = false;
    int aacPacketType = -1;
    std::vector<uint8_t> payload;
};

struct WalkedTag {
    uint8_t type = 0;  // 8 audio, 9 video, 18 script data
    uint32_t timestampMs = 0;
    size_t offset = 0;  // of the tag header in the file
    WalkedVideo video;
    WalkedAudio audio;
    std::vector<uint8_t> body;
};

struct FlvWalk {
    bool audioFlag = false, videoFlag = false;
    std::vector<WalkedTag> tags;
    // onMetaData's number and boolean entries (booleans as 0/1).
    std::map<std::string, double> metadata;
    std::string error;  // the first framing fault; empty when the whole file is sound
};

FlvWalk WalkFlv(const std::vector<uint8_t>& bytes);
FlvWalk WalkFlvFile(const std::string& path);
