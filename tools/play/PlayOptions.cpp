/*
 * Reads qelozy-play's arguments into PlayOptions in two passes. The first pass only looks for
 * --help, -h and --version, so they win wherever they stand, even after -- or after an argument
 * the second pass would reject. The second pass takes the arguments in order, a later option
 * overwriting an earlier one of its kind, and returns at the first bad one with a problem naming
 * it, leaving options partly filled. Only once all are taken is a location required and its
 * pipeline form derived.
 */
#include "tools/play/PlayOptions.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// On a match *rest gets what follows the prefix, e.g. "--audio=" in "--audio=disk:a.wav" leaves
// "disk:a.wav"; on no match *rest is left as it was.
bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0) return false;
    *rest = text.substr(n);
    return true;
}

// The result keeps its default action, Bad.
ParsedCommandLine Bad(std::string problem) {
    ParsedCommandLine parsed;
    parsed.problem = std::move(problem);
    return parsed;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The pipeline takes absolute paths; a relative one is taken from the working folder as typed.
std::string PipelineLocation(const std::string& location) {
    // Addresses with a scheme, empty text and absolute paths pass unchanged.
    if (location.find("://") != std::string::npos || location.empty() || location[0] == '/')
        return location;
    // realpath succeeds only for an existing path; the buffer it allocates is freed here.
    if (char* absolute = realpath(location.c_str(), nullptr)) {
        std::string resolved = absolute;
        std::free(absolute);
        return resolved;
    }
    char folder[PATH_MAX];
    // A missing file still gets the working folder in front, so it stays absolute; only if that
    // folder cannot be read is the location returned as typed.
    if (!getcwd(folder, sizeof folder)) return location;
    return std::string(folder) + "/" + location;
}

}  // namespace

const char* PlayUsage() {
    return "usage: qelozy-play [OPTION]... LOCATION\n"
           "Plays a local FLV file or an http:// or https:// stream.\n"
           "\n"
           "  --audio=device|dummy|disk:FILE   where the sound goes (default: device)\n"
           "  --video=window|memory|frames:DIR where the pictures go (default: memory)\n"
           "  --max-frames=N                   write only the first N frames to DIR\n"
           "  --config=FILE                    apply a config.db text\n"
           "  --size=WxH                       the video area (default: 240x180)\n"
           "  --stats                          print one JSON object as the last line\n"
           "  --leak-report                    print the allocation tracker's report\n"
           "  --start=SECONDS                  play from that time on\n"
           "  -h, --help                       print this help and exit\n"
           "      --version                    print the version and exit\n"
           "\n"
           "Keys in the window: Space pause, q or Escape quit, f full screen, 9 and 0 volume,\n"
           "m mute, Left/Right 10 s back/on, Page Down/Page Up 60 s back/on, Home the start.\n"
           "Exit status: 0 played, 1 cannot open, 2 cannot play, 3 not an FLV file,\n"
           "4 network failure, 5 unsupported address, 64 bad usage, 130 interrupted (Ctrl+C),\n"
           "143 terminated. See qelozy-play(1).\n";
}

ParsedCommandLine ParsePlayCommandLine(int argc, const char* const* argv, PlayOptions* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns without touching options.
        if (arg == "--help" || arg == "-h") return {ParsedCommandLine::Action::Help, {}};
        if (arg == "--version") return {ParsedCommandLine::Action::Version, {}};
    }
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        // Every argument after --, a lone - and an empty argument count as the location, as does
        // anything not starting with -.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (!options->location.empty()) return Bad("more than one location: " + Quoted(arg));
            options->location = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (StartsWith(arg, "--audio=", &value)) {
            std::string file;
            if (value == "device") {
                options->audio.mode = AudioOutputConfig::Device;
            } else if (value == "dummy") {
                options->audio.mode = AudioOutputConfig::Dummy;
            } else if (StartsWith(value, "disk:", &file) && !file.empty()) {
                options->audio.mode = AudioOutputConfig::Disk;
                options->audio.diskFile = file;
            } else {
                return Bad("invalid value in " + Quoted(arg));
            }
        } else if (StartsWith(arg, "--video=", &value)) {
            std::string dir;
            if (value == "memory") {
                options->video = PlayOptions::Video::Memory;
            } else if (value == "window") {
                options->video = PlayOptions::Video::Window;
            } else if (StartsWith(value, "frames:", &dir) && !dir.empty()) {
                options->video = PlayOptions::Video::Frames;
                options->framesDir = dir;
            } else {
                return Bad("invalid value in " + Quoted(arg));
            }
        } else if (StartsWith(arg, "--max-frames=", &value)) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            // The whole value must be digits read by strtoul: 12x fails on end, and 0 is refused
            // since maxFrames 0 means all frames.
            if (value.empty() || *end != '\0' || n == 0 || n > UINT32_MAX)
                return Bad("invalid value in " + Quoted(arg));
            options->maxFrames = static_cast<uint32_t>(n);
        } else if (StartsWith(arg, "--config=", &value)) {
            options->configFile = value;
        } else if (StartsWith(arg, "--size=", &value)) {
            int w = 0, h = 0;
            char x = 0;
            std::istringstream in(value);
            // --size=320x240 reads w 320, x 'x', h 240; each side must be 1 to 4096.
            if (!(in >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0 || w > 4096 || h > 4096)
                return Bad("invalid value in " + Quoted(arg));
            options->width = w;
            options->height = h;
        } else if (StartsWith(arg, "--start=", &value)) {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // !(seconds >= 0) also refuses NaN; 0 is taken and, unlike the default -1, asks for a
            // seek to the start.
            if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9)
                return Bad("invalid value in " + Quoted(arg));
            options->startSeconds = seconds;
        } else if (arg == "--stats") {
            options->stats = true;
        } else if (arg == "--leak-report") {
            options->leakReport = true;
        } else {
            return Bad("unknown option " + Quoted(arg));
        }
    }
    // Checked after the loop, since the location may come after the options.
    if (options->location.empty()) return Bad("no location given");
    options->pipelineLocation = PipelineLocation(options->location);
    return {ParsedCommandLine::Action::Play, {}};
}
