// The program folder: the user's data folder for the program, ending in '/'. Every data path of the
// program is this folder followed by a fixed relative part.
#pragma once

#include <string>

// $XDG_DATA_HOME/qelozy/, else $HOME/.local/share/qelozy/ (only absolute paths count); "/" when
// neither is set.
// Overrides, strongest first: SetProgramFolderForTesting, then the environment variable QELOZY_HOME
// (used as given, a missing final '/' is added). Built anew on every call.
std::string ProgramFolder();

// Makes ProgramFolder return `folder` (a final '/' is added when missing); an empty text removes
// the override. For tests that run the stores in a scratch folder. Thread-safe.
void SetProgramFolderForTesting(const std::string& folder);
