// The allocation tracker: every object of the program is allocated through TrackedNew and released
// through TrackedDelete, which keep a list of live blocks for leak reports. Always active.
#pragma once

#include <cstddef>
#include <string>

void* TrackedNew(std::size_t size, const char* file, int line);
// Releases a block; a null block is ignored; a block the tracker does not know is reported on the
// debug output (stderr) and released all the same. Blocks are released to the C heap, so a block
// must come from TrackedNew or malloc, never from new[] (release those with delete[]).
void TrackedDelete(void* block);

// Live tracked blocks (for leak checks).
std::size_t TrackedBlockCount();
// "Detected memory leaks!..." with one entry per live block, or "No memory leaks detected!\n".
std::string TrackedLeakReport();

// Base for the program's objects: `new T(...)` goes through the tracker and yields null when memory
// runs out (the operator is non-throwing), `delete` releases through it.
struct TrackedObject {
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
};

// Tracked allocation of raw buffers (released with TrackedDelete).
#define QZ_TRACKED_ALLOC(size) TrackedNew((size), __FILE__, __LINE__)
