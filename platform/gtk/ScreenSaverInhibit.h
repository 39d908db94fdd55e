// Keeps the desktop's screensaver and screen blanking away while a video plays, through the session
// bus's org.freedesktop.ScreenSaver service. Without a session bus, or without that service, both
// calls do nothing. Callable from any thread; each call blocks for at most a short bus time-out.
#pragma once

void InhibitScreenSaver();
void UninhibitScreenSaver();
