// The data connection a download needs. On a handheld a link (packet data, Wi-Fi, a desktop
// pass-through) has to be asked for before the first byte can flow; a desktop's network is up
// already, so there asking changes nothing.
//
// Threads: Connect may be called from any thread that downloads (the UI thread and the play thread
// of the player); an implementation serialises what it must. Ownership: the application owns the
// one instance of its process and keeps it for the process's life; the downloads only borrow it.
#pragma once

#include <cstdint>
#include <string>

// Connect's answer when the device has no network at all: a download from that address cannot
// succeed now, and the caller need not wait for a time-out to say so.
constexpr uint32_t kConnectNoNetwork = 0x800704CFu;  // the network is unreachable

class Connectivity {
  public:
    virtual ~Connectivity() = default;
    // Asks for a connection that reaches `address`, before a download from it. Returns soon (a few
    // seconds at most) with 0 or a failure code; the caller downloads either way, so the result is
    // only advice, except kConnectNoNetwork, after which the download fails at once.
    virtual uint32_t Connect(const std::string& address) = 0;
};
