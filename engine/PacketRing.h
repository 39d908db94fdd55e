// The program-wide ring of demultiplexed samples and the record each slot holds.
#pragma once

#include <cstdint>

enum PacketKind : uint8_t { PACKET_VIDEO = 0, PACKET_AUDIO = 1 };

// One demultiplexed sample. `data` points into the source's data (not owned).
struct PacketEntry {
    const uint8_t* data;
    uint32_t length;
    uint32_t sequence;
    uint8_t kind;
    uint8_t frameTypeIndex;
    uint8_t codecIndex;
    uint8_t spare;
    uint32_t timestamp;
};

// The program-wide ring of demultiplexed samples, allocated by the first player constructed after
// the start-up marker was set to PACKET_RING_MARKER_STARTUP.
constexpr uint32_t PACKET_RING_CAPACITY = 10240;
constexpr int PACKET_RING_MARKER_STARTUP = 1234;
constexpr int PACKET_RING_MARKER_ALLOCATED = 4567;

struct PacketRing {
    uint32_t capacity = 0;
    PacketEntry* base = nullptr;
};

extern PacketRing g_packetRing;
extern int g_packetRingMarker;  // set to 1234 by the application before any playback

// Allocates and zeroes the ring if the marker says so (first player); shows the out-of-memory
// message on failure. Safe to call for every player.
void EnsurePacketRing();
// Frees the ring at process end (tests use it to start from a clean state).
void ReleasePacketRing();
