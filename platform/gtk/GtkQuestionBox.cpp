/*
 * Installs a question handler that runs a modal No/Yes dialog on the UI thread and hands the
 * answer back to the asking thread. The caller blocks in RunOnUiThreadAndWait while the answer is
 * written into a shared bool; the observer then sees the question and its answer.
 */
#include "platform/gtk/GtkQuestionBox.h"

#include <memory>

#include "platform/QuestionBox.h"
#include "platform/gtk/GtkUiThread.h"

namespace {

bool RunQuestion(GtkWindow* parent, const std::string& text, const std::string& caption) {
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    // Without a parent the dialog is kept above other windows, as nothing ties it to the program's
    // window.
    if (!parent) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Long names wrap within the dialog instead of widening it past the window.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* item = labels; item; item = item->next) {
        if (!GTK_IS_LABEL(item->data)) continue;
        gtk_label_set_max_width_chars(GTK_LABEL(item->data), 40);
        gtk_label_set_line_wrap_mode(GTK_LABEL(item->data), PANGO_WRAP_WORD_CHAR);
    }
    g_list_free(labels);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "No", GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Yes", GTK_RESPONSE_YES);
    // Enter and the first focus take the answer that changes nothing.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    gtk_window_set_focus(GTK_WINDOW(dialog),
                         gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO));
    // gtk_dialog_run spins a nested main loop until a response comes; closing the window gives a
    // response other than Yes, which counts as No.
    const bool yes = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(dialog);
    return yes;
}

}  // namespace

void InstallGtkQuestionBoxes(
    std::function<GtkWindow*()> owner,
    std::function<void(const std::string& text, const std::string& caption, bool yes)> observer) {
    SetQuestionBoxHandler([owner, observer](const std::string& text, const std::string& caption) {
        // Shared, so a late run of the UI work writes into memory it keeps alive rather than into
        // this frame.
        auto yes = std::make_shared<bool>(false);
        // Captured by value: after a shutdown the work may run once the caller has gone.
        RunOnUiThreadAndWait([owner, text, caption, yes] {
            *yes = RunQuestion(owner ? owner() : nullptr, text, caption);
        });
        // The observer runs on the asking thread, after the dialog has been destroyed.
        if (observer) observer(text, caption, *yes);
        return *yes;
    });
}
