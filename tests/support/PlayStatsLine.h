// The --stats line of qelozy-play: one flat JSON object (numbers, strings, null) as the last line
// of its output.
#pragma once

#include <map>
#include <string>

// Key -> the value as written (strings keep their quotes, leading blanks dropped); empty when the
// last line is no such object.
std::map<std::string, std::string> PlayStatsFields(const std::string& out);
