/*
 * Reads the command line into ServiceOptions and finds a default content folder.
 * ParseServiceOptions accepts both "--opt value" and "--opt=value", and it stops at the first bad
 * argument with a one-line reason. Options not named keep the defaults already in the struct.
 * --help only sets showHelp, and parsing goes on, so a later bad argument is still reported.
 */
#include "tools/service/ServiceOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// readlink writes no terminator, so one byte is held back for the '\0' added after it; the result
// is empty when the link cannot be read or holds no '/'.
std::string ExecutableDir() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Accepts only a whole decimal number in [0, 65535].
bool ParsePort(const char* text, int* port) {
    // The five-character cap and the digit loop keep strtol from overflowing and refuse signs or
    // spaces; leading zeros pass, so "00080" gives 80.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 5) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    long value = std::strtol(text, nullptr, 10);
    if (value > 65535) return false;
    *port = static_cast<int>(value);
    return true;
}

}  // namespace

const char* ServiceUsage() {
    return "Usage: qelozy-service [--port N] [--content DIR] [--bind ADDR]\n"
           "\n"
           "Demo stand-in for the service's web server: pages under /qelomedia3.0, the stream\n"
           "resolver, config.php, the server index /idx, images, thumbnails and FLV videos.\n"
           "\n"
           "  --port N       TCP port (default 8380; 0 picks a free port). The first line printed\n"
           "                 names the address actually listened on.\n"
           "  --bind ADDR    address to listen on (default 127.0.0.1: this machine only)\n"
           "  --content DIR  content folder made by scripts/make-content.sh (default: the\n"
           "                 service-content folder of the build tree holding this executable,\n"
           "                 i.e. <exe dir>/../service-content, else ./build/service-content)\n"
           "  --help         this text\n"
           "\n"
           "Each connection carries one request, which must arrive within 5 s (head at most\n"
           "32 KB and 64 fields, body at most 64 KB); a connection idle for 1 s is dropped, and\n"
           "an answer the client stops reading for 10 s is abandoned. Files answer byte ranges.\n"
           "\n"
           "Stops on SIGINT or SIGTERM.\n";
}

// The first candidate is relative to the executable and the second to the working directory. When
// neither exists, the executable-relative path is still returned, unless the executable's folder
// is unknown.
std::string DefaultContentDir() {
    std::string candidates[2];
    std::string exeDir = ExecutableDir();
    candidates[0] = exeDir.empty() ? std::string() : exeDir + "/../service-content";
    candidates[1] = "build/service-content";
    for (const std::string& candidate : candidates) {
        if (!candidate.empty() && IsDirectory(candidate)) return candidate;
    }
    return candidates[0].empty() ? candidates[1] : candidates[0];
}

int ParseServiceOptions(int argc, char** argv, ServiceOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasInlineValue = false;
        size_t eq = arg.find('=');
        // Only arguments starting with "--" are split at '=', so "-h=x" is reported as an unknown
        // argument. "--port=" yields an empty value that the checks below reject.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInlineValue = true;
        }
        if (arg == "--help" || arg == "-h") {
            options->showHelp = true;
            continue;
        }
        // The name is checked before a value is taken, so an unknown option never consumes the
        // next argument.
        if (arg != "--port" && arg != "--content" && arg != "--bind") {
            *error = "unknown argument: " + arg;
            return -1;
        }
        if (!hasInlineValue) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return -1;
            }
            // The next argument is taken as the value even when it looks like an option:
            // "--content --port" sets the folder to "--port".
            value = argv[++i];
        }
        if (arg == "--port") {
            if (!ParsePort(value.c_str(), &options->port)) {
                *error = "bad port: " + value;
                return -1;
            }
        } else if (arg == "--content") {
            if (value.empty()) {
                *error = "--content needs a folder";
                return -1;
            }
            options->contentDir = value;
        } else {
            if (value.empty()) {
                *error = "--bind needs an address";
                return -1;
            }
            options->bindAddress = value;
        }
    }
    // Success includes the case where showHelp is set; what to do about help is left to the
    // caller.
    return 0;
}
