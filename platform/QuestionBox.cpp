#include "platform/QuestionBox.h"

#include <mutex>

namespace {
// As with message boxes, any layer may ask; tests and the window install the asker.
std::mutex g_handlerMutex;
QuestionBoxHandler g_handler;
}  // namespace

bool AskYesNo(const std::string& text, const std::string& caption) {
    QuestionBoxHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    return handler ? handler(text, caption) : false;
}

QuestionBoxHandler SetQuestionBoxHandler(QuestionBoxHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    QuestionBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}
