#include "support/PlayStatsLine.h"

#include <sstream>

std::map<std::string, std::string> PlayStatsFields(const std::string& out) {
    std::map<std::string, std::string> fields;
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string last = text.substr(text.find_last_of('\n') + 1);
    if (last.empty() || last.front() != '{' || last.back() != '}') return fields;
    std::istringstream in(last.substr(1, last.size() - 2));
    for (std::string item; std::getline(in, item, ',');) {
        const size_t q1 = item.find('"'), q2 = item.find('"', q1 + 1), colon = item.find(':', q2);
        if (q1 == std::string::npos || q2 == std::string::npos || colon == std::string::npos)
            return {};
        std::string value = item.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        fields[item.substr(q1 + 1, q2 - q1 - 1)] = value;
    }
    return fields;
}
