/*
 * Allocates the ring's zeroed entries once; a repeated Allocate keeps the existing block, and the
 * destructor frees it.
 */
#include "engine/PacketRing.h"

#include <cstdlib>

PacketRing::~PacketRing() { std::free(base); }

bool PacketRing::Allocate() {
    if (base) return true;
    base = static_cast<PacketEntry*>(std::calloc(PACKET_RING_CAPACITY, sizeof(PacketEntry)));
    capacity = base ? PACKET_RING_CAPACITY : 0;
    return base != nullptr;
}
