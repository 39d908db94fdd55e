// Starts GTK for the program's windows. Pictures are drawn with cairo image surfaces, so GDK's
// OpenGL support is left off (unless the user's environment asks for it): probing it loads the
// system's GL driver, which on software-rendered displays brings tens of megabytes for nothing.
#pragma once

// False when no display can be opened.
bool InitGtk();
