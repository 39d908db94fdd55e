// Deterministic bytes that look random, for bodies and files whose every byte a test compares: the
// same seed gives the same bytes in every run and on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// `n` bytes of a linear congruential sequence started at `seed`; Container is a byte vector or a
// std::string.
template <typename Container = std::vector<uint8_t>>
Container RandomBytes(std::size_t n, uint32_t seed) {
    Container bytes(n, typename Container::value_type{});
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<typename Container::value_type>(seed >> 16);
    }
    return bytes;
}
