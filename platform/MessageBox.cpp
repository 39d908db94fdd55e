#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace {
// Message boxes are the process's (any layer may show one); tests and the window install the
// shower.
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler) {
        handler(text, caption);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}
