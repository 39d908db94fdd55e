// The GTK form of AskYesNo: a modal dialog with the buttons No and Yes, No the default.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

// AskYesNo becomes a modal GtkMessageDialog over the window that `owner` returns (null: none);
// from another thread the caller waits for the answer. Closing the dialog answers No. `observer`,
// if given, sees every question and its answer (the trace).
void InstallGtkQuestionBoxes(
    std::function<GtkWindow*()> owner,
    std::function<void(const std::string& text, const std::string& caption, bool yes)> observer);
