// The demo service's live stream: one of its videos looped without end, as a live server sends
// one. The stream opens with the FLV header, metadata without a duration and the decoder
// configurations (once), then the tags from the first key frame on, lap after lap, with time
// stamps that keep rising across laps.
//
// Threads: Load before the server runs; then any number of threads read it (each with its own
// cursor), since it no longer changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Videos larger than this are not looped: their tags are held in memory, and the service stays
// small.
constexpr uint64_t LIVE_LOOP_MAX_FILE_BYTES = 8u * 1024 * 1024;

class LiveFlvLoop {
  public:
    // Where a client is in the endless stream.
    struct Cursor {
        size_t next = 0;         // index of the next tag of the lap
        uint64_t lapBaseMs = 0;  // added to the file's time stamps in the current lap
    };

    // Reads the FLV file at `path`. False (and nothing to stream) when it cannot be read, is too
    // large, or holds no video key frame to start at.
    bool Load(const std::string& path);
    bool Loaded() const { return !tags_.empty(); }

    // The bytes before the first tag: FLV header, metadata, decoder configurations.
    const std::string& Opening() const { return opening_; }
    // The next tag (head, body, previous-tag size) for `cursor`, and its time stamp in ms; moves
    // the cursor on, into the next lap after the last tag.
    std::string NextTag(Cursor* cursor, uint64_t* timeMs) const;
    // The length of a lap in ms: the last tag's time plus one frame.
    uint64_t LapMs() const { return lapMs_; }

  private:
    struct Tag {
        uint8_t type = 0;
        uint32_t timeMs = 0;  // relative to the first key frame
        std::string body;
    };

    std::string opening_;
    std::vector<Tag> tags_;
    uint64_t lapMs_ = 0;
};

// One FLV tag with the given type, time stamp (its low 32 bits, as FLV carries them) and body,
// followed by its previous-tag size.
std::string FlvTagBytes(uint8_t type, uint64_t timeMs, const std::string& body);
