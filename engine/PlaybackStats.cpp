/*
 * Records the largest video lead without a lock and maps codec numbers to short report names,
 * giving null outside each table.
 */
#include "engine/PlaybackStats.h"

#include <iterator>

void PlaybackStats::NoteVideoLead(int32_t leadMs) {
    int32_t seen = maxVideoLeadMs.load(std::memory_order_relaxed);
    // Retries until the stored maximum is at least leadMs; a failed exchange reloads seen, so a
    // larger value stored meanwhile ends the loop.
    while (leadMs > seen &&
           !maxVideoLeadMs.compare_exchange_weak(seen, leadMs, std::memory_order_relaxed)) {
    }
}

const char* VideoCodecShortName(int videoCodec) {
    // Indexed by VideoCodec.
    static const char* const kNames[] = {"h263", "flashsv", "vp6f", "vp6a", "flashsv2",
                                         "h264", "hevc",    "av1",  "vp9"};
    // Negative or past-the-end indices, such as the -1 the stats start with, give null.
    if (videoCodec < 0 || videoCodec >= static_cast<int>(std::size(kNames))) return nullptr;
    return kNames[videoCodec];
}

const char* AudioCodecShortName(int audioCodec) {
    // Indexed by AudioCodec.
    static const char* const kNames[] = {"pcm",        "adpcm",     "mp3",        "nellymoser",
                                         "nellymoser", "pcm_s16le", "nellymoser", "alaw",
                                         "mulaw",      "aac",       "speex",      "mp3"};
    if (audioCodec < 0 || audioCodec >= static_cast<int>(std::size(kNames))) return nullptr;
    return kNames[audioCodec];
}
