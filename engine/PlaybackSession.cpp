/*
 * Creates a session without throwing, then allocates its memory; any failure yields null.
 */
#include "engine/PlaybackSession.h"

#include <new>

std::unique_ptr<PlaybackSession> PlaybackSession::Create(const Tuning& tuning) {
    std::unique_ptr<PlaybackSession> session(new (std::nothrow) PlaybackSession(tuning));
    if (!session || !session->Allocate()) return nullptr;
    return session;
}

bool PlaybackSession::Allocate() {
    // Stops at the first failure, leaving the later parts unallocated.
    return stream.AllocateRing() && packets.Allocate() && buffers.Allocate();
}
