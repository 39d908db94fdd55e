// A scratch program folder for tests of the settings and playlist stores: a fresh temporary folder
// with "playlists/" and "images/", made the program folder for the fixture's life, and the message
// boxes shown meanwhile collected instead of printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "settings/ProgramFolder.h"
#include "support/ScratchFolder.h"

class TempProgramFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::make_unique<ScratchProgramFolder>();
        root_ = folder_->Path();
        previousHandler_ =
            SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
                messages_.push_back(caption + ": " + text);
            });
    }

    void TearDown() override {
        SetMessageBoxHandler(previousHandler_);
        folder_.reset();
    }

    const std::string& Root() const { return root_; }
    std::string Playlists() const { return root_ + "playlists/"; }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // Files in a folder besides the expected ones (leftover temporary files, stray writes).
    static std::vector<std::string> FileNames(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> TakeMessages() { return std::exchange(messages_, {}); }

  private:
    std::unique_ptr<ScratchProgramFolder> folder_;
    std::string root_;
    MessageBoxHandler previousHandler_;
    std::vector<std::string> messages_;
};
