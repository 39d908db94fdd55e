// The --stats line of qelozy-play: one JSON object (numbers, strings, null, and objects of those)
// as the last line of its output.
#pragma once

#include <map>
#include <string>

// Key -> the value as written (strings keep their quotes, leading blanks dropped); the members of
// an inner object also come as "key.member". Empty when the last line is no such object.
std::map<std::string, std::string> PlayStatsFields(const std::string& out);
