// Command line of qelozy-service.
#pragma once

#include <string>

struct ServiceOptions {
    int port = 8380;  // 0 picks a free port
    std::string bindAddress = "127.0.0.1";
    std::string contentDir;  // empty: DefaultContentDir
    bool showHelp = false;
};

// Parses argv. Returns 0 on success, or -1 with a one-line reason in `error`.
int ParseServiceOptions(int argc, char** argv, ServiceOptions* options, std::string* error);

// The content folder used without --content: `service-content` beside the build tree that holds the
// executable (<exe dir>/../service-content), else ./build/service-content. Returns the first that
// exists, or the first candidate when none does.
std::string DefaultContentDir();

const char* ServiceUsage();
