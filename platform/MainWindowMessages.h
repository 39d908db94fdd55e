// Private messages to the main window. Threads never touch the UI directly: they post an id, and
// the shell's handler runs it on the UI thread. Without a handler (headless tools, tests) posts are
// counted and dropped.
#pragma once

#include <cstdint>
#include <functional>

constexpr uint32_t WM_RELAUNCH_MENU = 0x401;
constexpr uint32_t WM_PLAY_HANDOVER = 0xC49;

using MainWindowHandler = std::function<void(uint32_t message, intptr_t argument)>;

// Queues the message for the UI thread and returns at once.
void PostMainWindowMessage(uint32_t message, intptr_t argument = 0);
// Blocks the caller until the UI thread handled the message.
void SendMainWindowMessage(uint32_t message, intptr_t argument = 0);
// The shell installs the dispatcher; `post` must queue work onto the UI thread.
void SetMainWindowHandler(MainWindowHandler post, MainWindowHandler send);
// How many messages of this id were posted or sent since start (tests).
uint32_t MainWindowMessageCount(uint32_t message);
