#include "settings/ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_overrideMutex;
std::string g_override;

std::string WithFinalSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string ProgramFolder() {
    {
        std::lock_guard lock(g_overrideMutex);
        if (!g_override.empty()) return g_override;
    }
    const char* home = std::getenv("QELOZY_HOME");
    if (home != nullptr && home[0] != '\0') return WithFinalSlash(home);

    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "/";
    std::string module(path, static_cast<std::size_t>(length));
    std::size_t slash = module.rfind('/');
    if (slash == std::string::npos) return "/";
    return module.substr(0, slash + 1);
}

void SetProgramFolderForTesting(const std::string& folder) {
    std::lock_guard lock(g_overrideMutex);
    g_override = folder.empty() ? std::string() : WithFinalSlash(folder);
}
