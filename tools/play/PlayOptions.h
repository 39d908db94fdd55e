// qelozy-play's command line: what it asks for, the usage text, and the parsing that names the
// argument it could not take.
#pragma once

#include <string>

#include "platform/WaveOutDevice.h"

struct PlayOptions {
    AudioOutputConfig audio;
    enum class Video { Memory, Frames, Window } video = Video::Memory;
    std::string framesDir;
    uint32_t maxFrames = 0;  // frames written to framesDir; 0: all
    std::string configFile;
    int width = 240;
    int height = 180;
    bool stats = false;
    bool leakReport = false;
    double startSeconds = -1;  // negative: from the start as usual
    // As the user gave it (for messages), and as the pipeline takes it: a path without a scheme is
    // made absolute, whether it exists or not, so that a missing file is reported as one.
    std::string location;
    std::string pipelineLocation;
};

struct ParsedCommandLine {
    enum class Action { Play, Help, Version, Bad } action = Action::Bad;
    // For Bad: what was wrong, naming the argument ("unknown option '--foo'").
    std::string problem;
};

// The usage lines (options and keys in brief), ending in a newline.
const char* PlayUsage();

// Reads argv into `options`. --help/-h and --version win over everything else.
ParsedCommandLine ParsePlayCommandLine(int argc, const char* const* argv, PlayOptions* options);
