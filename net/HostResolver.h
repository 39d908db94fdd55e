// Name lookup that a Stop can interrupt. getaddrinfo itself cannot be cancelled and may block for
// the resolver's whole time-out (several seconds per server on a dead network), so it runs on a
// thread of its own that the caller stops waiting for when asked to.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

enum class ResolveResult { Found, Failed, Stopped, TimedOut };

// A blocking lookup of one IPv4 address for `host`; true with *address filled when found.
using HostLookup = std::function<bool(const std::string& host, in_addr* address)>;

// The system's lookup: getaddrinfo for an IPv4 stream address.
bool SystemHostLookup(const std::string& host, in_addr* address);

// Looks `host` up with `lookup` and waits for the answer, giving up when *stop becomes nonzero
// (checked at least every 50 ms; null: never) or after `timeoutMs` (<= 0: no bound). A lookup given
// up on finishes unseen on its own thread.
ResolveResult ResolveHostWithin(const std::string& host, in_addr* address,
                                const std::atomic<int32_t>* stop, int timeoutMs,
                                const HostLookup& lookup = SystemHostLookup);
