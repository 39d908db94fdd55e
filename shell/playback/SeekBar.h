// The seek bar of the playback screen: a scale from the start to the end of the video with the
// downloaded part filled in, and the position line ("0:31 / 1:00") beside it. Clicking, dragging
// or setting its value through the accessibility tree (its accessible name is "Position") asks to
// seek; the video's own progress moves it without asking. It takes no keyboard focus: the window's
// keys keep working as they did, and the playback screen has its own seek keys.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>

class SeekBar {
  public:
    // `seekTo` gets each position the user picks, in seconds (quick ones follow each other as a
    // drag goes on). The bar starts hidden.
    explicit SeekBar(std::function<void(double seconds)> seekTo);
    SeekBar(const SeekBar&) = delete;
    SeekBar& operator=(const SeekBar&) = delete;

    // The row (scale and line); it belongs to the container it is packed into.
    GtkWidget* Widget() const { return row_; }
    // Shows the bar at `position` of `duration` seconds, the download reaching `downloaded`. A
    // position the user is dragging stays where the pointer holds it.
    void Show(double position, double duration, double downloaded);
    void Hide();
    bool Shown() const;

  private:
    static void OnValueChanged(GtkRange* range, gpointer self);
    static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);

    std::function<void(double)> seekTo_;
    GtkWidget* row_ = nullptr;
    GtkWidget* scale_ = nullptr;
    GtkWidget* label_ = nullptr;
    bool updating_ = false;  // the bar is moved by the video, not by the user
    bool held_ = false;      // a pointer button holds the slider
};
