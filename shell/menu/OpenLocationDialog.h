// The "Open Location…" dialog: an address entry (a path or a file://, http:// or https://
// address) with Play and Cancel. Modal over the window that asks.
//
// Threads: UI thread.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

// Asks for a location; the playable location (see PlayableLocation, a relative path taken from the
// user's home folder), or nullopt when the user cancelled. A text that names nothing playable is
// told in the dialog, which stays open for another try.
std::optional<std::string> AskForLocation(GtkWindow* parent);
