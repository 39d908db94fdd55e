// The "Open Location…" dialog: an address entry (a path or a file://, http:// or https://
// address) with Play and Cancel, modal over the window that asks. It runs in the window's own main
// loop (no nested one), so the caller's event, and assistive tools, get their answers at once.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

// Shows the dialog; Play calls `onLocation` with the playable location (see PlayableLocation; a
// relative path is taken from the user's home folder) after the dialog has gone. A text that
// names nothing playable is told in the dialog, which stays open for another try; Cancel or
// closing it calls nothing.
void AskForLocation(GtkWindow* parent, std::function<void(const std::string&)> onLocation);
