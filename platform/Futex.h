// A wait on one 32-bit word shared by threads of this process: the cheapest way to sleep until
// another thread changes the word, with no lock the woken side must take again.
#pragma once

#include <atomic>
#include <cstdint>

// Sleeps while *word == expected, at most `us` microseconds; returns early on a wake-up or a
// change (spurious returns are allowed: callers re-check their condition).
void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, long us);
// Wakes every thread sleeping on `word`.
void FutexWakeAll(std::atomic<uint32_t>* word);
