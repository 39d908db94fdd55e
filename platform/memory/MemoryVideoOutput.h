// Video output for headless runs: a memory screen of width x height installed as the process's
// screen surface, and the two windows the player hands to its video renderer, both covering the
// whole screen. With a frames folder, every drawn frame is written there as a PPM image (see
// MemoryScreenSurface).
//
// Contract: construct and destroy on one thread, around the whole playback (the pipeline and its
// renderer must be gone before destruction). The surface and windows themselves may be used from
// any thread. Construction installs the screen (SetScreenSurface); destruction puts back the one
// that was installed before.
//
// The renderer places the picture 11 rows above the centre of the video window when not full
// screen; with a video window as large as the screen those top rows fall outside and are cut.
// Shrink the video window (VideoWindow().SetRect) to keep them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ScreenSurface.h"
#include "platform/memory/MemoryScreenSurface.h"
#include "platform/memory/MemoryWindow.h"

class MemoryVideoOutput {
  public:
    // An empty framesFolder writes no files; maxFrames 0 means no limit.
    MemoryVideoOutput(int width, int height, const std::string& framesFolder = {},
                      uint32_t maxFrames = 0);
    ~MemoryVideoOutput();
    MemoryVideoOutput(const MemoryVideoOutput&) = delete;
    MemoryVideoOutput& operator=(const MemoryVideoOutput&) = delete;

    // False if a frames folder was asked for and cannot be made.
    bool Ok() const { return ok_; }
    MemoryScreenSurface& Surface() { return surface_; }
    MemoryWindow& FullScreenWindow() { return fullScreenWindow_; }
    MemoryWindow& VideoWindow() { return videoWindow_; }

  private:
    MemoryScreenSurface surface_;
    MemoryWindow fullScreenWindow_;
    MemoryWindow videoWindow_;
    ScreenSurface* previous_;
    bool ok_ = true;
};
