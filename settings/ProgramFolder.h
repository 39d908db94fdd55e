// The program folder: the folder of the running executable, ending in '/'. Every data path of the
// program is this folder followed by a fixed relative part.
#pragma once

#include <string>

// The folder of /proc/self/exe up to and including its last '/'; "/" when the path holds none.
// Overrides, strongest first: SetProgramFolderForTesting, then the environment variable QELOZY_HOME
// (used as given, a missing final '/' is added). Built anew on every call.
std::string ProgramFolder();

// Makes ProgramFolder return `folder` (a final '/' is added when missing); an empty text removes
// the override. For tests that run the stores in a scratch folder. Thread-safe.
void SetProgramFolderForTesting(const std::string& folder);
