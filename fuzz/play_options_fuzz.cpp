// qelozy-play's command line over arbitrary arguments (NUL-separated): no crash, no hang, and a
// line it takes to play names exactly one location.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/play/PlayOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"qelozy-play"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    PlayOptions options;
    const ParsedCommandLine parsed =
        ParsePlayCommandLine(static_cast<int>(argv.size()), argv.data(), &options);
    if (parsed.action == ParsedCommandLine::Action::Play &&
        (options.location.empty() || options.pipelineLocation.empty()))
        std::abort();
    if (parsed.action == ParsedCommandLine::Action::Bad && parsed.problem.empty()) std::abort();
    return 0;
}
