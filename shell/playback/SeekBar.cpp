/*
 * Builds the playback screen's seek row and keeps it in step with the video. Show feeds it the
 * position, length and download from outside, while the scale's signals turn a user's change into
 * a seekTo_ call. The updating_ flag marks changes made by Show so they are not sent back as
 * seeks. The held_ flag, set between a button press and its release, stops Show from pulling the
 * slider away from the pointer. The row's look comes from one application-wide style sheet, added
 * the first time a bar is built.
 */
#include "shell/playback/SeekBar.h"

#include <algorithm>
#include <string>

#include "shell/playback/SeekSteps.h"

namespace {
// The steps of the scale's own increments match the seek keys (10 s, a page 60 s).
constexpr double kStepSeconds = 10;
constexpr double kPageSeconds = 60;

// The bar sits in the name bar's line: a slim trough and slider keep it to the line's height, and
// its text is the line's white on black.
constexpr char kSeekBarStyle[] =
    "#seekbar scale{padding:0 4px;margin:0;min-height:0}"
    "#seekbar scale contents trough{min-height:4px;margin:0}"
    "#seekbar scale contents trough slider{min-height:10px;min-width:10px;margin:-4px}"
    "#seekbar label{color:#ffffff}";

void StyleSeekBars() {
    // Set only once a screen has taken the sheet: with no default screen yet, a later bar tries
    // again.
    static bool styled = false;
    GdkScreen* screen = gdk_screen_get_default();
    if (styled || !screen) return;
    styled = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kSeekBarStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen's style context keeps its own reference to the provider, so this one can be
    // dropped.
    g_object_unref(css);
}
}  // namespace

SeekBar::SeekBar(std::function<void(double seconds)> seekTo) : seekTo_(std::move(seekTo)) {
    StyleSeekBars();
    row_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_name(row_, "seekbar");
    // A range of 0..1 until the first Show sets the video's real one.
    scale_ = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 1);
    gtk_scale_set_draw_value(GTK_SCALE(scale_), FALSE);
    gtk_range_set_increments(GTK_RANGE(scale_), kStepSeconds, kPageSeconds);
    gtk_range_set_show_fill_level(GTK_RANGE(scale_), TRUE);
    // The slider may be put past the downloaded part, not only within the fill.
    gtk_range_set_restrict_to_fill_level(GTK_RANGE(scale_), FALSE);
    gtk_widget_set_can_focus(scale_, FALSE);
    if (AtkObject* accessible = gtk_widget_get_accessible(scale_))
        atk_object_set_name(accessible, "Position");
    label_ = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(row_), scale_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(row_), label_, FALSE, FALSE, 4);
    g_signal_connect(scale_, "value-changed", G_CALLBACK(OnValueChanged), this);
    g_signal_connect(scale_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(scale_, "button-release-event", G_CALLBACK(OnButton), this);
    gtk_widget_show_all(row_);
    // show_all first, so the scale and label are already visible inside the row; only the row
    // itself starts hidden.
    gtk_widget_hide(row_);
    // The window's show_all must not bring it back while it has nothing to show.
    gtk_widget_set_no_show_all(row_, TRUE);
}

void SeekBar::Show(double position, double duration, double downloaded) {
    updating_ = true;
    GtkRange* range = GTK_RANGE(scale_);
    GtkAdjustment* adjustment = gtk_range_get_adjustment(range);
    // Only a real change of length resets the range; while updating_ is set, a value the new range
    // clamps does not reach seekTo_.
    if (gtk_adjustment_get_upper(adjustment) != duration) gtk_range_set_range(range, 0, duration);
    gtk_range_set_fill_level(range, std::clamp(downloaded, 0.0, duration));
    if (!held_) gtk_range_set_value(range, std::clamp(position, 0.0, duration));
    updating_ = false;
    const double shownAt = held_ ? gtk_range_get_value(range) : position;
    const std::string line = SeekPositionText(shownAt, duration);
    if (line != gtk_label_get_text(GTK_LABEL(label_)))
        gtk_label_set_text(GTK_LABEL(label_), line.c_str());
    if (!gtk_widget_get_visible(row_)) gtk_widget_show(row_);
}

void SeekBar::Hide() {
    held_ = false;
    if (gtk_widget_get_visible(row_)) gtk_widget_hide(row_);
}

bool SeekBar::Shown() const { return gtk_widget_get_visible(row_); }

void SeekBar::OnValueChanged(GtkRange* range, gpointer self) {
    auto* bar = static_cast<SeekBar*>(self);
    if (bar->updating_) return;
    bar->seekTo_(gtk_range_get_value(range));
}

gboolean SeekBar::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
    static_cast<SeekBar*>(self)->held_ = event->type == GDK_BUTTON_PRESS;
    return FALSE;  // the scale handles the click and the drag itself
}
