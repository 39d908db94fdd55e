// A fresh program folder in a temporary directory for one test (with "playlists/" and "images/"),
// removed again at the end. Makes the settings and data paths of the program point into it.
#pragma once

#include <string>

class ScratchProgramFolder {
  public:
    ScratchProgramFolder();
    ~ScratchProgramFolder();
    ScratchProgramFolder(const ScratchProgramFolder&) = delete;
    ScratchProgramFolder& operator=(const ScratchProgramFolder&) = delete;

    // Ends in '/'.
    const std::string& Path() const { return path_; }
    std::string Read(const std::string& relative) const;
    void Write(const std::string& relative, const std::string& bytes) const;
    bool Exists(const std::string& relative) const;

  private:
    std::string path_;
};
