// Modal user messages with an OK button. One function for all, so that tests can capture them and
// the GUI can install its dialog; without a handler the message goes to stderr.
#pragma once

#include <functional>
#include <string>

using MessageBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;

void ShowMessageBox(const std::string& text, const std::string& caption);
// Installs a handler (an empty one restores the stderr default); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
