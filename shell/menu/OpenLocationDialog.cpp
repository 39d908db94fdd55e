#include "shell/menu/OpenLocationDialog.h"

#include <glib.h>

#include "shell/Trace.h"
#include "shell/process/DirectLocation.h"

namespace {

void Name(GtkWidget* widget, const char* name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name);
}

}  // namespace

std::optional<std::string> AskForLocation(GtkWindow* parent) {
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
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "https://example.com/video.flv");
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 48);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    Name(entry, "Address");
    GtkWidget* problem = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(problem), 0);
    gtk_widget_set_no_show_all(problem, TRUE);
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), problem, FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    Trace("open-location-shown");

    std::optional<std::string> location;
    while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        location = PlayableLocation(gtk_entry_get_text(GTK_ENTRY(entry)), g_get_home_dir());
        if (location) break;
        gtk_label_set_text(GTK_LABEL(problem),
                           "Not a file or a file://, http:// or https:// address.");
        gtk_widget_show(problem);
    }
    gtk_widget_destroy(dialog);
    Trace("open-location", location.value_or(""));
    return location;
}
