// A scratch program folder for fuzz targets that drive the real stores: made once per process on a
// memory file system when there is one, with message boxes silenced.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/MessageBox.h"
#include "settings/ProgramFolder.h"

inline const std::string& FuzzProgramFolder() {
    static const std::string folder = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qelozy-fuzz-XXXXXX"
                                                            : "/tmp/qelozy-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::string root = pattern + "/";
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
