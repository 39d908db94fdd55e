#include "shell/frame/NameBar.h"

#include "shell/menu/LocalPages.h"

namespace {

constexpr int kNameBarHeight = 22;
constexpr int kVolumeWidth = 26;

void SetAccessibleName(GtkWidget* widget, const char* name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name);
}

// The speaker and as many bars as the level has quarters (0 to 4).
void DrawVolumePicture(cairo_t* cr, int width, int height, int level) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    const double mid = height / 2.0;
    cairo_rectangle(cr, 2, mid - 3, 4, 6);
    cairo_fill(cr);
    cairo_move_to(cr, 6, mid - 3);
    cairo_line_to(cr, 10, mid - 7);
    cairo_line_to(cr, 10, mid + 7);
    cairo_line_to(cr, 6, mid + 3);
    cairo_close_path(cr);
    cairo_fill(cr);
    for (int i = 0; i < 4; ++i) {
        const double barHeight = 4 + i * 4;
        if (i < level)
            cairo_set_source_rgb(cr, 0.2, 0.9, 0.3);
        else
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_rectangle(cr, 12 + i * 3.5, height - 3 - barHeight, 2.5, barHeight);
        cairo_fill(cr);
    }
    (void)width;
}

}  // namespace

std::string NameBarLineOf(const NameBarText& status) { return status.text; }

std::string NameBarLineOf(const NameBarProgress& status) {
    return BufferingProgressText(status.stage, status.percent);
}

std::string NameBarLine(const NameBarStatus& status) {
    return std::visit([](const auto& kind) { return NameBarLineOf(kind); }, status);
}

NameBar::NameBar() {
    bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_name(bar_, "namebar");
    gtk_widget_set_size_request(bar_, -1, kNameBarHeight);
    label_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    volumeArea_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(volumeArea_, kVolumeWidth, kNameBarHeight);
    SetAccessibleName(volumeArea_, "Volume");
    g_signal_connect(volumeArea_, "draw", G_CALLBACK(OnVolumeDraw), this);
    gtk_box_pack_start(GTK_BOX(bar_), label_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(bar_), volumeArea_, FALSE, FALSE, 0);
}

void NameBar::SetStatus(const NameBarStatus& status) {
    gtk_label_set_text(GTK_LABEL(label_), NameBarLine(status).c_str());
}

void NameBar::SetVolumePicture(int picture) {
    volumePicture_ = picture;
    gtk_widget_queue_draw(volumeArea_);
}

gboolean NameBar::OnVolumeDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    DrawVolumePicture(cr, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget),
                      static_cast<NameBar*>(self)->volumePicture_);
    return TRUE;
}
