// Files of resources/ compiled into the program (the terms of service, the offline page, the
// desktop entry's icon).
#pragma once

#include <string_view>

// The file's bytes; empty when there is no such resource.
std::string_view EmbeddedResource(std::string_view name);
