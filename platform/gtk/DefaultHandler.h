// Opens an address with the desktop's default handler for its scheme (the user's browser for web
// addresses). The address is one argument of the handler; no shell is involved.
#pragma once

#include <string>

// True when the handler was started.
bool OpenWithDefaultHandler(const std::string& address);
