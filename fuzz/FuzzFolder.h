// A scratch program folder for fuzz targets that drive the real stores: made once per process on a
// memory file system when there is one, with message boxes silenced. The fuzzer ends the process
// without exit handlers, so each run removes the folders of earlier runs whose process is gone.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/MessageBox.h"
#include "settings/ProgramFolder.h"

inline void RemoveFuzzTree(const std::string& path) {
    nftw(
        path.c_str(),
        [](const char* each, const struct stat*, int, FTW*) { return std::remove(each); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

inline const std::string& FuzzProgramFolder() {
    static const std::string folder = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
        const std::string prefix = "qelozy-fuzz-";
        if (DIR* dir = opendir(base.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name.rfind(prefix, 0) != 0) continue;
                long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
                if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                    RemoveFuzzTree(base + name);
                }
            }
            closedir(dir);
        }
        std::string root = base + prefix + std::to_string(getpid()) + "/";
        RemoveFuzzTree(root);
        if (mkdir(root.c_str(), 0700) != 0) std::abort();
        mkdir((root + "playlists").c_str(), 0700);
        mkdir((root + "images").c_str(), 0700);
        SetProgramFolderForTesting(root);
        SetMessageBoxHandler([](const std::string&, const std::string&) {});
        return root;
    }();
    return folder;
}

inline void WriteFuzzFile(const std::string& path, const std::string& content) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}
