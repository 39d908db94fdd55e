#include "platform/LocalAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The host part of a URL: after the scheme and any user, before the port, path, query or
// fragment; an IPv6 literal without its brackets. Lower case, without a trailing dot.
std::string HostOf(std::string_view address) {
    // A scheme is letters, digits, '+', '-' and '.' before "://"; anything else there is a bare
    // host whose path happens to hold "://".
    if (const size_t scheme = address.find("://");
        scheme != std::string_view::npos && scheme > 0 &&
        std::all_of(address.begin(), address.begin() + scheme, [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        }))
        address.remove_prefix(scheme + 3);
    address = address.substr(0, address.find_first_of("/?#"));
    if (const size_t user = address.rfind('@'); user != std::string_view::npos)
        address.remove_prefix(user + 1);
    std::string_view host;
    if (!address.empty() && address.front() == '[') {
        const size_t end = address.find(']');
        if (end == std::string_view::npos) return {};
        host = address.substr(1, end - 1);
        // A zone ("%25eth0" in a URL) names the interface, not the address.
        host = host.substr(0, host.find('%'));
    } else {
        host = address.substr(0, address.find(':'));
    }
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!lower.empty() && lower.back() == '.') lower.pop_back();
    return lower;
}

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsLocalIpv4(const in_addr& address) {
    const uint32_t a = ntohl(address.s_addr);
    return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) ||
           (a >> 16) == ((192u << 8) | 168) || (a >> 16) == ((169u << 8) | 254);
}

bool IsLocalIpv6(const in6_addr& address) {
    const uint8_t* b = address.s6_addr;
    static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(b, kLoopback, sizeof kLoopback) == 0) return true;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;  // link-local
    if ((b[0] & 0xfe) == 0xfc) return true;                  // unique local
    // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is judged as IPv4.
    static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        in_addr v4;
        std::memcpy(&v4.s_addr, b + 12, 4);
        return IsLocalIpv4(v4);
    }
    return false;
}

}  // namespace

bool IsLocalAddress(std::string_view address) {
    const std::string host = HostOf(address);
    if (host.empty()) return false;
    if (host == "localhost" || EndsWith(host, ".localhost") || EndsWith(host, ".local"))
        return true;
    in_addr v4;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return IsLocalIpv4(v4);
    in6_addr v6;
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IsLocalIpv6(v6);
    return false;
}
