#include "engine/PacketRing.h"

#include <cstdlib>

#include "platform/MessageBox.h"

PacketRing g_packetRing;
int g_packetRingMarker = 0;

void EnsurePacketRing() {
    if (g_packetRingMarker != PACKET_RING_MARKER_STARTUP) return;
    g_packetRingMarker = PACKET_RING_MARKER_ALLOCATED;
    // Lives for the whole process, so it is not a tracked block.
    auto* base = static_cast<PacketEntry*>(std::calloc(PACKET_RING_CAPACITY, sizeof(PacketEntry)));
    if (!base) {
        ShowMessageBox("Not enough memory!!! Please quit other running applications and continue",
                       "Zy");
        return;
    }
    g_packetRing.base = base;
    g_packetRing.capacity = PACKET_RING_CAPACITY;
}

void ReleasePacketRing() {
    std::free(g_packetRing.base);
    g_packetRing.base = nullptr;
    g_packetRing.capacity = 0;
}
