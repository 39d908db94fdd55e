/*
 * Builds the "Open Location" dialog and handles its answer without a nested main loop.
 * AskForLocation packs a label, an entry and a hidden problem label into a modal dialog and ties
 * an Asking record to the dialog's lifetime. OnResponse reads that record on every response. A
 * text that names nothing playable shows the problem label and leaves the dialog open. Otherwise
 * the callback is moved out, the dialog is destroyed (which frees the record), and only then is
 * the callback called.
 */
#include "shell/menu/OpenLocationDialog.h"

#include <glib.h>

#include <optional>

#include "shell/Trace.h"
#include "shell/process/DirectLocation.h"

namespace {

// State shared by AskForLocation and OnResponse. The dialog owns it as object data, so it lives
// exactly as long as the dialog.
struct Asking {
    GtkWidget* entry = nullptr;
    GtkWidget* problem = nullptr;
    std::function<void(const std::string&)> onLocation;
};

void Name(GtkWidget* widget, const char* name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name);
}

// Any response other than Play, such as Cancel or closing the window, leaves `location` empty: the
// dialog is destroyed and the callback is not called.
void OnResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto* asking = static_cast<Asking*>(data);
    std::optional<std::string> location;
    if (response == GTK_RESPONSE_ACCEPT) {
        location = PlayableLocation(gtk_entry_get_text(GTK_ENTRY(asking->entry)), g_get_home_dir());
        if (!location) {
            gtk_label_set_text(GTK_LABEL(asking->problem),
                               "Not a file or a file://, http:// or https:// address.");
            gtk_widget_show(asking->problem);
            Trace("open-location-refused");
            return;
        }
    }
    // The callback is moved out first because destroying the dialog deletes `asking`, and the
    // stored function with it. This way the callback also runs only after the dialog is gone.
    const auto onLocation = std::move(asking->onLocation);
    gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `asking`
    Trace("open-location", location.value_or(""));
    if (location) onLocation(*location);
}

}  // namespace

void AskForLocation(GtkWindow* parent, std::function<void(const std::string&)> onLocation) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        "Open Location", parent,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
        GTK_RESPONSE_CANCEL, "_Play", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_set_spacing(GTK_BOX(content), 6);
    GtkWidget* label = gtk_label_new_with_mnemonic("_Address of a video, or a file:");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    auto* asking = new Asking{gtk_entry_new(), gtk_label_new(""), std::move(onLocation)};
    gtk_entry_set_activates_default(GTK_ENTRY(asking->entry), TRUE);
    gtk_entry_set_placeholder_text(GTK_ENTRY(asking->entry), "https://example.com/video.flv");
    gtk_entry_set_width_chars(GTK_ENTRY(asking->entry), 48);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), asking->entry);
    Name(asking->entry, "Address");
    gtk_label_set_xalign(GTK_LABEL(asking->problem), 0);
    // Keeps the problem label hidden through gtk_widget_show_all until a refused text shows it
    // explicitly.
    gtk_widget_set_no_show_all(asking->problem, TRUE);
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), asking->entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), asking->problem, FALSE, FALSE, 0);
    // The deleter runs however the dialog is destroyed, whether from OnResponse or with its parent
    // window.
    g_object_set_data_full(G_OBJECT(dialog), "asking", asking,
                           [](gpointer data) { delete static_cast<Asking*>(data); });
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), asking);
    gtk_widget_show_all(dialog);
    Trace("open-location-shown");
}
