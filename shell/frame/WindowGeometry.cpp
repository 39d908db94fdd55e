#include "shell/frame/WindowGeometry.h"

#include <charconv>

std::string FormatWindowGeometry(const WindowGeometry& g) {
    return std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.width) + "," +
           std::to_string(g.height);
}

std::optional<WindowGeometry> ParseWindowGeometry(const std::string& text) {
    int values[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        auto [next, error] = std::from_chars(p, end, values[i]);
        if (error != std::errc() || next == p) return std::nullopt;
        p = next;
        if (i < 3) {
            if (p == end || *p != ',') return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    for (int extent : {values[2], values[3]})
        if (extent < kMinWindowExtent || extent > kMaxWindowExtent) return std::nullopt;
    for (int position : {values[0], values[1]})
        if (position < -kMaxWindowExtent || position > kMaxWindowExtent) return std::nullopt;
    return WindowGeometry{values[0], values[1], values[2], values[3]};
}
