// Counters of one playback, read by tools and tests. Written by the playback thread and the audio
// device's thread; every field is atomic.
#pragma once

#include <atomic>
#include <cstdint>

struct PlaybackStats {
    std::atomic<uint32_t> audioPackets{0};  // audio entries added to the packet ring
    std::atomic<uint32_t> videoPackets{0};  // video entries added to the packet ring
    std::atomic<uint32_t> videoDecoded{0};
    std::atomic<uint32_t> videoDrawn{0};
    std::atomic<uint32_t> framesDropped{0};          // pictures not drawn because they were late
    std::atomic<uint32_t> audioBlocks{0};            // blocks written to the device
    std::atomic<uint32_t> audioBlocksDone{0};        // completions
    std::atomic<uint64_t> audioSamples{0};           // PCM samples written, per channel
    std::atomic<int32_t> maxVideoLeadMs{INT32_MIN};  // video time stamp minus audio clock at decode
    std::atomic<uint32_t> rebuffers{0};
    std::atomic<int32_t> lastError{0};  // code the events received, 0 if none
    // What the stream carries, once a packet of the kind reached the player: a VideoCodec /
    // AudioCodec, -1 before; the picture's size once one was decoded, 0 before.
    std::atomic<int32_t> videoCodec{-1};
    std::atomic<int32_t> audioCodec{-1};
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    // The first picture drawn after the start or the last seek: milliseconds from Play (or from
    // the seek's request) until it was drawn, and its presentation time; -1 before. The stream
    // time of the first sound written after it, -1 before.
    std::atomic<uint32_t> seeks{0};  // jumps made (requests that came together count once)
    std::atomic<int64_t> firstPictureMs{-1};
    std::atomic<int64_t> firstPicturePts{-1};
    std::atomic<int64_t> firstSoundPts{-1};
    // A seek went by the stream's own key-frame table (its metadata), after it passed the checks.
    std::atomic<bool> metadataIndex{false};

    // A live stream's delay behind its newest tag after the first seconds of play: median and
    // maximum in ms, -1 while none was measured.
    std::atomic<int32_t> liveDelayMedianMs{-1};
    std::atomic<int32_t> liveDelayMaxMs{-1};

    void NoteVideoLead(int32_t leadMs);
};

// Short codec names for reports ("h264", "aac", "h263", "mp3"); null for -1 or an unknown value.
const char* VideoCodecShortName(int videoCodec);
const char* AudioCodecShortName(int audioCodec);
