/*
 * Decides when the window should fill a phone's screen instead of keeping the fixed handheld size,
 * and writes and reads the window's place as "x,y,width,height" text for the settings. Parsing is
 * strict: exactly four decimal integers with single commas between them, with sizes and positions
 * kept within fixed bounds.
 */
#include "shell/frame/WindowGeometry.h"

#include <charconv>

namespace {

constexpr int kPhoneMaxPortraitHeight = 800;

}  // namespace

bool IsPhoneScreen(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // The default WindowGeometry gives the fixed 480×640 size to compare against: 360×740 is a
    // phone (narrower), 720×1280 is not (portrait but at least 800 tall), 1080×720 is not.
    const WindowGeometry fixed;
    return width < fixed.width || height < fixed.height ||
           (height > width && height < kPhoneMaxPortraitHeight);
}

WindowGeometry FitWindowToScreen(const WindowGeometry& wanted, const ScreenArea& screen) {
    if (!IsPhoneScreen(screen.width, screen.height)) return wanted;
    return WindowGeometry{screen.x, screen.y, screen.width, screen.height};
}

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
        // An empty field or a number too big for int fails here, e.g. "0,,480,640".
        if (error != std::errc() || next == p) return std::nullopt;
        p = next;
        if (i < 3) {
            if (p == end || *p != ',') return std::nullopt;
            ++p;
        }
    }
    // Text after the fourth number fails the parse, e.g. "0,0,480,640x".
    if (p != end) return std::nullopt;
    // Sizes must lie in 160..16384 and positions within ±16384, so "0,0,100,640" gives nothing.
    for (int extent : {values[2], values[3]})
        if (extent < kMinWindowExtent || extent > kMaxWindowExtent) return std::nullopt;
    for (int position : {values[0], values[1]})
        if (position < -kMaxWindowExtent || position > kMaxWindowExtent) return std::nullopt;
    return WindowGeometry{values[0], values[1], values[2], values[3]};
}
