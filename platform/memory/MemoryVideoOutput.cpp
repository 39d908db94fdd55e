/*
 * Swaps the memory surface in as the process's screen surface for as long as this object lives.
 */
#include "platform/memory/MemoryVideoOutput.h"

MemoryVideoOutput::MemoryVideoOutput(int width, int height, const std::string& framesFolder,
                                     uint32_t maxFrames)
    : surface_(width, height),
      fullScreenWindow_(WindowRect{0, 0, width, height}),
      videoWindow_(WindowRect{0, 0, width, height}),
      previous_(GetScreenSurface()) {
    if (!framesFolder.empty()) ok_ = surface_.SetFrameWriter(framesFolder, maxFrames);
    // previous_ was read in the initializer list before this swap, so the destructor can put the
    // old surface back.
    SetScreenSurface(&surface_);
}

MemoryVideoOutput::~MemoryVideoOutput() { SetScreenSurface(previous_); }
