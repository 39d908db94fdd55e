// Modal Yes/No questions. One function for all, so that tests can answer them and the GUI can
// install its dialog; without a handler every question is answered No, so that nothing is changed
// that the user did not agree to.
#pragma once

#include <functional>
#include <string>

// True when the user answered Yes.
using QuestionBoxHandler = std::function<bool(const std::string& text, const std::string& caption)>;

bool AskYesNo(const std::string& text, const std::string& caption);
// Installs a handler (an empty one restores the default No); returns the previous one.
QuestionBoxHandler SetQuestionBoxHandler(QuestionBoxHandler handler);
