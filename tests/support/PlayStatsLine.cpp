/*
 * Flattens the JSON stats line into a map from key to value text. PlayStatsFields drops trailing
 * newlines, takes the last line and requires it to be enclosed in braces. AddMembers then splits
 * the inside with Members and recurses into inner objects with a dotted prefix.
 */
#include "support/PlayStatsLine.h"

#include <vector>

namespace {

// The members of an object's inside, split at the commas of its own level.
std::vector<std::string> Members(const std::string& inside) {
    std::vector<std::string> members;
    int depth = 0;
    size_t from = 0;
    // Treating the end as one more comma flushes the last member. Example: "a":1,"b":{"c":2}
    // splits into "a":1 and "b":{"c":2}, because the inner comma depth is 1.
    for (size_t i = 0; i <= inside.size(); ++i) {
        const char c = i < inside.size() ? inside[i] : ',';
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (c == ',' && depth == 0) {
            members.push_back(inside.substr(from, i - from));
            from = i + 1;
        }
    }
    return members;
}

// Adds the members of `inside` under `prefix`; false when one is malformed.
bool AddMembers(const std::string& inside, const std::string& prefix,
                std::map<std::string, std::string>& fields) {
    for (const std::string& item : Members(inside)) {
        // The key is the text between the first two quotes, and the colon is looked for after the
        // closing quote. An empty member, as in "{}", has no quote and fails.
        const size_t q1 = item.find('"'), q2 = item.find('"', q1 + 1), colon = item.find(':', q2);
        if (q1 == std::string::npos || q2 == std::string::npos || colon == std::string::npos)
            return false;
        std::string value = item.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        const std::string key = prefix + item.substr(q1 + 1, q2 - q1 - 1);
        // An inner object is stored as its whole text too, beside its "key.member" entries.
        fields[key] = value;
        if (!value.empty() && value.front() == '{') {
            if (value.back() != '}') return false;
            if (!AddMembers(value.substr(1, value.size() - 2), key + ".", fields)) return false;
        }
    }
    return true;
}

}  // namespace

std::map<std::string, std::string> PlayStatsFields(const std::string& out) {
    std::map<std::string, std::string> fields;
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // With no newline left, find_last_of returns npos and npos + 1 wraps to 0, so the only line is
    // taken whole.
    const std::string last = text.substr(text.find_last_of('\n') + 1);
    if (last.empty() || last.front() != '{' || last.back() != '}') return fields;
    // A single malformed member empties the whole result instead of leaving a partial map.
    if (!AddMembers(last.substr(1, last.size() - 2), "", fields)) return {};
    return fields;
}
