// A demultiplexer stand-in that hands out the AVC video tags (and, when asked, the AAC sound tags)
// of a walked FLV file as the real one describes them, then the end of the data: real packets for
// the player without a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream/PipelineInterfaces.h"
#include "tools/media/FlvTagWalk.h"

class WalkedVideoParser : public IStreamParser {
  public:
    // The first `most` video tags, with the sound tags among them when `withSound`.
    WalkedVideoParser(const FlvWalk& walk, size_t most, bool withSound = false) {
        size_t videoTags = 0;
        for (const WalkedTag& tag : walk.tags) {
            if (tag.type == 8 && withSound && tag.audio.soundFormat == 10) tags_.push_back(&tag);
            if (tag.type != 9 || videoTags == most) continue;
            tags_.push_back(&tag);
            ++videoTags;
        }
    }
    void ReceiveData(int, const uint8_t*, uint32_t, uint32_t, void*) override {}
    void SourceFailed(int, int) override {}
    int ReadFileHeader() override { return 0; }
    int ReadNextTag() override {
        if (next_ == tags_.size()) {
            sink->OnEndOfData();
            return 0;
        }
        const WalkedTag& tag = *tags_[next_++];
        if (tag.type == 8) return AddSound(tag);
        MediaPacketInfo info;
        info.kind = PACKET_VIDEO;
        info.codec = VIDEO_AVC;
        // AVC packet types: 0 configuration record, 1 frames, 2 end of sequence.
        const int type = tag.video.packetType;
        info.role = type == 0   ? ROLE_CONFIGURATION
                    : type == 2 ? ROLE_END_OF_SEQUENCE
                                : ROLE_CODED_FRAME;
        info.frameTypeIndex = static_cast<uint8_t>(tag.video.frameType - 1);
        info.timestamp = tag.timestampMs;
        info.compositionOffset = tag.video.compositionMs;
        sink->AddPacket(tag.video.payload.data(), static_cast<uint32_t>(tag.video.payload.size()),
                        info);
        return 0;
    }

    // The coded video frames among the tags handed out (configuration and end of sequence aside).
    size_t CodedFrames() const {
        size_t n = 0;
        for (const WalkedTag* tag : tags_) n += tag->type == 9 && tag->video.packetType == 1;
        return n;
    }

  private:
    int AddSound(const WalkedTag& tag) {
        MediaPacketInfo info;
        info.kind = PACKET_AUDIO;
        info.codec = AUDIO_AAC;
        info.role = tag.audio.aacPacketType == 0 ? ROLE_CONFIGURATION : ROLE_CODED_FRAME;
        info.formatBits =
            static_cast<uint8_t>((tag.audio.rateIndex << 2) | (tag.audio.sixteenBit ? 2 : 0) |
                                 (tag.audio.stereo ? 1 : 0));
        info.timestamp = tag.timestampMs;
        sink->AddPacket(tag.audio.payload.data(), static_cast<uint32_t>(tag.audio.payload.size()),
                        info);
        return 0;
    }

    std::vector<const WalkedTag*> tags_;
    size_t next_ = 0;
};
