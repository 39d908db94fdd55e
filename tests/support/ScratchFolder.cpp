/*
 * Creates a unique temporary folder with playlists and images subfolders and points the program
 * folder at it for the object's life. The destructor removes it, and Read, Write and Exists
 * resolve paths relative to it.
 */
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/ProgramFolder.h"

ScratchProgramFolder::ScratchProgramFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qelozy-test-XXXXXX";
    char* made = mkdtemp(pattern.data());
    // If mkdtemp fails, the pattern string itself becomes the path.
    path_ = std::string(made ? made : pattern.c_str()) + "/";
    std::filesystem::create_directories(path_ + "playlists");
    std::filesystem::create_directories(path_ + "images");
    SetProgramFolderForTesting(path_);
}

ScratchProgramFolder::~ScratchProgramFolder() {
    // The program folder is reset before the folder is deleted, and removal errors are ignored.
    SetProgramFolderForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchProgramFolder::Read(const std::string& relative) const {
    std::ifstream in(path_ + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ScratchProgramFolder::Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(path_ + relative, std::ios::binary) << bytes;
}

bool ScratchProgramFolder::Exists(const std::string& relative) const {
    return std::filesystem::exists(path_ + relative);
}
