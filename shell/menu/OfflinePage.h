// The page the view shows in place of a service page that could not be loaded: the program's own
// colours, the reason in words, the address that failed and a Retry link. The address is outside
// text: it only ever appears HTML-escaped, and Retry is a command of the program, never the
// address itself.
#pragma once

#include <string>

#include "platform/HtmlView.h"

// The Retry link's target (relative: the view hands it on as written).
constexpr char kOfflineRetryTarget[] = "offlineretry";

// The reason in the user's words.
std::string LoadFailureText(LoadFailure reason);
// The whole document for a failed `address`; empty when the program carries no such page.
std::string OfflinePage(const std::string& address, LoadFailure reason);
