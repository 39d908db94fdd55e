/*
 * Hands each posted or sent message to the matching handler from SetMainWindowHandler, counting
 * every id under one mutex even when no handler is installed and the message is dropped.
 */
#include "platform/MainWindowMessages.h"

#include <map>
#include <mutex>

namespace {
// The main window is one per process, and posters (any thread) have no reference to it.
std::mutex g_mutex;
MainWindowHandler g_post;
MainWindowHandler g_send;
std::map<uint32_t, uint32_t> g_counts;

void Dispatch(bool send, uint32_t message, intptr_t argument) {
    MainWindowHandler handler;
    {
        std::lock_guard lock(g_mutex);
        ++g_counts[message];
        handler = send ? g_send : g_post;
    }
    // Called after the lock is released, so a handler that posts again or replaces the handlers
    // cannot deadlock on the mutex.
    if (handler) handler(message, argument);
}
}  // namespace

void PostMainWindowMessage(uint32_t message, intptr_t argument) {
    Dispatch(false, message, argument);
}
void SendMainWindowMessage(uint32_t message, intptr_t argument) {
    Dispatch(true, message, argument);
}

void SetMainWindowHandler(MainWindowHandler post, MainWindowHandler send) {
    std::lock_guard lock(g_mutex);
    g_post = std::move(post);
    g_send = std::move(send);
}

uint32_t MainWindowMessageCount(uint32_t message) {
    std::lock_guard lock(g_mutex);
    auto it = g_counts.find(message);
    return it == g_counts.end() ? 0 : it->second;
}
