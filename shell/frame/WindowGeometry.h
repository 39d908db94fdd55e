// Where the window stands, kept in the settings so that each process opens its window where the
// other left it and a hand-over looks like one window changing its page.
#pragma once

#include <optional>
#include <string>

struct WindowGeometry {
    int x = 0, y = 0;
    int width = 480, height = 640;  // client area: a handheld in portrait
};

constexpr char kWindowGeometryValue[] = "QeloWindowGeometry";
// Sizes outside this range are not taken from the file.
constexpr int kMinWindowExtent = 160;
constexpr int kMaxWindowExtent = 16384;

// The part of the screen windows may use (the monitor less its panels), in screen coordinates.
struct ScreenArea {
    int x = 0, y = 0;
    int width = 0, height = 0;
};

// A phone's screen, too small for the handheld's fixed window: narrower than it, lower than it
// (a landscape phone), or in portrait and under 800 px tall. Unknown sizes (0) are no phone.
bool IsPhoneScreen(int width, int height);
// Where the window goes: `wanted` itself, or on a phone's screen the whole of `screen`, so that
// the soft keys stay on the screen and the page and the video get all there is.
WindowGeometry FitWindowToScreen(const WindowGeometry& wanted, const ScreenArea& screen);

std::string FormatWindowGeometry(const WindowGeometry& geometry);
// "x,y,width,height" in decimal; nothing for anything else.
std::optional<WindowGeometry> ParseWindowGeometry(const std::string& text);
