// The demo service's checks of request paths and Host headers. A path may only ever resolve to a
// regular file inside the content folder; a Host header accepted for echoing holds no character
// that could break out of an address.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/service/RequestChecks.h"

namespace {

std::string g_root;

void RemoveRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(g_root).parent_path(), ignored);
}

void MakeRoot() {
    char pattern[] = "/tmp/qelozy-service-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    std::filesystem::path top = pattern;
    std::filesystem::create_directories(top / "content/videos");
    std::filesystem::create_directories(top / "content/img");
    std::ofstream(top / "content/videos/a.flv") << "FLV";
    std::ofstream(top / "content/img/b.gif") << "GIF";
    std::ofstream(top / "outside.gif") << "SECRET";
    std::filesystem::create_symlink(top / "outside.gif", top / "content/out.gif");
    std::filesystem::create_directory_symlink(top, top / "content/up");
    std::filesystem::create_symlink("videos/a.flv", top / "content/in.flv");
    char resolved[PATH_MAX];
    if (realpath((top / "content").c_str(), resolved) == nullptr) abort();
    g_root = resolved;
    atexit(RemoveRoot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_root.empty()) MakeRoot();
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        bool hasPort = false;
        if (IsValidHostHeader(text, &hasPort)) {
            for (char c : text) {
                bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                            c == '[' || c == ']';
                if (!safe) abort();
            }
            if (text[0] != '[' && hasPort != (text.find(':') != std::string::npos)) abort();
        }
        return 0;
    }
    ContentFile file;
    int status = ResolveContentFile(g_root, text, &file);
    if (status == 200) {
        if (file.path.compare(0, g_root.size() + 1, g_root + "/") != 0) abort();
        if (!std::filesystem::is_regular_file(file.path)) abort();
        if (file.path.find("outside") != std::string::npos) abort();
    } else if (status != 403 && status != 404) {
        abort();
    }
    return 0;
}
