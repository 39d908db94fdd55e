// The splash page: the program's picture and name, shown while the player process starts.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

// A drawing area that paints the splash at any size.
GtkWidget* NewSplashArea();
