#include "settings/ProgramFolder.h"

#include <cstdlib>
#include <mutex>

namespace {

// The program folder is the process's: every store of both roles resolves its paths from it.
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

    // The user's data folder, never the folder of an installed executable.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return WithFinalSlash(data) + "qelozy/";
    const char* user = std::getenv("HOME");
    if (user != nullptr && user[0] == '/') return WithFinalSlash(user) + ".local/share/qelozy/";
    return "/";
}

void SetProgramFolderForTesting(const std::string& folder) {
    std::lock_guard lock(g_overrideMutex);
    g_override = folder.empty() ? std::string() : WithFinalSlash(folder);
}
