// The player's bar under the page area: one status line (the video's name, or how far its opening
// has come) in white on black, and the volume indicator at its right end. The bar is as tall as a
// line of its text needs (at least 22 pixels), the indicator as tall as the bar. The playback
// screen may put a part of its own (the seek bar) between the line and the indicator; it shows and
// hides on its own and keeps to the bar's height.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <variant>

// What the status line shows: one of the kinds below, each with its own line. A new kind is one
// more struct with its NameBarLineOf, named in the variant.
struct NameBarText {
    std::string text;  // the video's name, or empty
};
struct NameBarProgress {
    std::string stage;  // "Connecting", "Loading", "Buffering"
    int percent = 0;
};
using NameBarStatus = std::variant<NameBarText, NameBarProgress>;

// The text itself.
std::string NameBarLineOf(const NameBarText& status);
// The stage and its percentage, e.g. "Buffering 40%".
std::string NameBarLineOf(const NameBarProgress& status);
std::string NameBarLine(const NameBarStatus& status);
// The volume indicator's accessible name, e.g. "Volume 50%".
std::string VolumeAccessibleName(int percent);

class NameBar {
  public:
    NameBar();
    // The widgets belong to the window they were packed into.
    GtkWidget* Widget() const { return bar_; }
    // Packs `part` between the status line and the indicator; it belongs to the bar from then on.
    void AttachBeforeVolume(GtkWidget* part);

    void SetStatus(const NameBarStatus& status);
    // The volume picture: as many bars as the level has quarters, 0 to 4; `percent` is what a
    // screen reader says (the indicator's accessible name, VolumeAccessibleName).
    int VolumePicture() const { return volumePicture_; }
    void SetVolume(int picture, int percent);

  private:
    static gboolean OnVolumeDraw(GtkWidget* widget, cairo_t* cr, gpointer self);

    GtkWidget* bar_ = nullptr;
    GtkWidget* label_ = nullptr;
    GtkWidget* volumeArea_ = nullptr;
    int volumePicture_ = 2;
    int volumePercent_ = 50;
};
