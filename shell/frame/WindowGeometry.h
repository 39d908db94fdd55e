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

std::string FormatWindowGeometry(const WindowGeometry& geometry);
// "x,y,width,height" in decimal; nothing for anything else.
std::optional<WindowGeometry> ParseWindowGeometry(const std::string& text);
