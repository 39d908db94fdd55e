/*
 * Paints the splash page with cairo: a dark background, a rounded yellow square with a dark play
 * triangle set a little above the middle, and the program's name in bold white under it.
 * NewSplashArea returns a drawing area whose draw handler repaints the whole picture at the
 * widget's allocated size each time, so the splash fits any window.
 */
#include "shell/frame/Splash.h"

#include <cmath>

namespace {

void DrawSplashPicture(cairo_t* cr, int width, int height) {
    cairo_set_source_rgb(cr, 0.06, 0.12, 0.19);
    cairo_paint(cr);
    const double size = 135;
    // The 135-pixel square is centred across and raised 20 pixels; on a 480×640 area, x = (480 −
    // 135) / 2 = 172.5 and y = (640 − 135) / 2 − 20 = 232.5.
    const double x = (width - size) / 2.0, y = (height - size) / 2.0 - 20;
    const double r = 24;
    // Four quarter arcs of radius 24, clockwise from the top right corner, make the rounded
    // outline; the new sub-path keeps the first arc from joining any earlier point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + size - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + size - r, y + size - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + size - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1.0, 0.8, 0.2);
    cairo_fill(cr);
    cairo_move_to(cr, x + 48, y + 34);
    cairo_line_to(cr, x + 48, y + 101);
    cairo_line_to(cr, x + 104, y + 67.5);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.06, 0.12, 0.19);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 28);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "QeloZy", &extents);
    // Subtracting x_bearing centres the drawn letters rather than the text origin; the baseline
    // sits 44 pixels below the square.
    cairo_move_to(cr, (width - extents.width) / 2.0 - extents.x_bearing, y + size + 44);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, "QeloZy");
}

gboolean OnSplashDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
    DrawSplashPicture(cr, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget));
    // TRUE ends the draw signal here, so no other draw handler paints over the picture.
    return TRUE;
}

}  // namespace

GtkWidget* NewSplashArea() {
    GtkWidget* splash = gtk_drawing_area_new();
    if (AtkObject* accessible = gtk_widget_get_accessible(splash))
        atk_object_set_name(accessible, "QeloZy splash");
    g_signal_connect(splash, "draw", G_CALLBACK(OnSplashDraw), nullptr);
    return splash;
}
