// A playback's ring of demultiplexed samples and the record each slot holds. Allocated with the
// playback's session; the player adds at its write count and takes at its read count, modulo the
// capacity.
#pragma once

#include <cstdint>

#include "stream/MediaPacket.h"

// One demultiplexed sample. `data` points into the source's data (not owned).
struct PacketEntry {
    const uint8_t* data;
    uint32_t length;
    uint32_t sequence;
    MediaPacketInfo info;
};

constexpr uint32_t PACKET_RING_CAPACITY = 10240;

struct PacketRing {
    PacketRing() = default;
    ~PacketRing();
    PacketRing(const PacketRing&) = delete;
    PacketRing& operator=(const PacketRing&) = delete;

    // Allocates PACKET_RING_CAPACITY zeroed entries, owned by the ring; false when memory ran out
    // (the ring then stays absent).
    bool Allocate();

    uint32_t capacity = 0;
    PacketEntry* base = nullptr;
};
