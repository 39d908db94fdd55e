// The name a page gives screen readers. A service title carries the caption and the soft-key word
// ("Help:Back"); once the shell has read it, the document is renamed to the caption alone, which
// is what the page is called.
#pragma once

#include <string>

// The caption part of a title with a soft-key word; empty when the title has none (it is a name
// already).
std::string SpokenPageName(const std::string& title);
// A script that sets the document's title to `name` (any bytes: they reach the page only as an
// escaped string literal).
std::string RenameDocumentScript(const std::string& name);
