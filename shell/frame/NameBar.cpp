#include "shell/frame/NameBar.h"

#include <algorithm>

#include "shell/menu/LocalPages.h"

namespace {

// The bar is at least this tall, and as tall as a line of its text needs.
constexpr int kNameBarHeight = 22;
constexpr int kMinVolumeHeight = 16;
constexpr int kTextMargin = 6;

void SetAccessibleName(GtkWidget* widget, const std::string& name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name.c_str());
}

// The speaker and four bars, as many of them lit as the level has quarters (0 to 4), drawn to the
// area's height: the speaker takes the middle half, the tallest bar nearly all of it.
void DrawVolumePicture(cairo_t* cr, int width, int height, int level) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double unit = height / 22.0;  // the picture was drawn for a 22-pixel bar
    const double margin = 1.5 * unit;
    const double mid = height / 2.0;
    const double inner = height - 2 * margin;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 2 * unit, mid - inner * 0.2, 4 * unit, inner * 0.4);
    cairo_fill(cr);
    cairo_move_to(cr, 6 * unit, mid - inner * 0.2);
    cairo_line_to(cr, 11 * unit, mid - inner * 0.45);
    cairo_line_to(cr, 11 * unit, mid + inner * 0.45);
    cairo_line_to(cr, 6 * unit, mid + inner * 0.2);
    cairo_close_path(cr);
    cairo_fill(cr);
    const double left = 13 * unit;
    const double step = (width - left - unit) / 4.0;
    for (int i = 0; i < 4; ++i) {
        const double barHeight = inner * (i + 1) / 4.0;
        if (i < level)
            cairo_set_source_rgb(cr, 0.2, 0.9, 0.3);
        else
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_rectangle(cr, left + i * step, height - margin - barHeight, step * 0.7, barHeight);
        cairo_fill(cr);
    }
}

}  // namespace

std::string NameBarLineOf(const NameBarText& status) { return status.text; }

std::string NameBarLineOf(const NameBarProgress& status) {
    return BufferingProgressText(status.stage, status.percent);
}

std::string NameBarLine(const NameBarStatus& status) {
    return std::visit([](const auto& kind) { return NameBarLineOf(kind); }, status);
}

std::string VolumeAccessibleName(int percent) { return "Volume " + std::to_string(percent) + "%"; }

NameBar::NameBar() {
    bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_name(bar_, "namebar");
    label_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    // The bar grows with its text (a larger font), and the indicator with the bar.
    int textHeight = 0;
    PangoLayout* layout = gtk_widget_create_pango_layout(label_, "Ag");
    pango_layout_get_pixel_size(layout, nullptr, &textHeight);
    g_object_unref(layout);
    const int height = std::max(kNameBarHeight, textHeight + kTextMargin);
    const int indicatorHeight = std::max(kMinVolumeHeight, height);
    gtk_widget_set_size_request(bar_, -1, height);
    volumeArea_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(volumeArea_, indicatorHeight * 3 / 2, indicatorHeight);
    SetAccessibleName(volumeArea_, VolumeAccessibleName(volumePercent_));
    g_signal_connect(volumeArea_, "draw", G_CALLBACK(OnVolumeDraw), this);
    gtk_box_pack_start(GTK_BOX(bar_), label_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(bar_), volumeArea_, FALSE, FALSE, 0);
}

void NameBar::AttachBeforeVolume(GtkWidget* part) {
    gtk_box_pack_end(GTK_BOX(bar_), part, TRUE, TRUE, 0);
}

void NameBar::SetStatus(const NameBarStatus& status) {
    gtk_label_set_text(GTK_LABEL(label_), NameBarLine(status).c_str());
}

void NameBar::SetVolume(int picture, int percent) {
    volumePicture_ = picture;
    if (percent != volumePercent_) {
        volumePercent_ = percent;
        SetAccessibleName(volumeArea_, VolumeAccessibleName(percent));
    }
    gtk_widget_queue_draw(volumeArea_);
}

gboolean NameBar::OnVolumeDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    DrawVolumePicture(cr, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget),
                      static_cast<NameBar*>(self)->volumePicture_);
    return TRUE;
}
