// qelozy-flv-writer IN OUT.flv [--frames-x]: copies the HEVC/AV1/VP9 video and AAC/MP3 sound of IN
// (an MP4, or an MP3 file) into an FLV with the extended video header; MP3 at 8 kHz becomes sound
// format 14. Test media and benchmark files are made with it.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/media/ContainerReader.h"
#include "tools/media/EnhancedFlvWriter.h"

int main(int argc, char** argv) {
    FlvWriteOptions options;
    if (argc == 4 && std::strcmp(argv[3], "--frames-x") == 0)
        options.framesXWithoutOffset = true;
    else if (argc != 3) {
        std::fprintf(stderr, "usage: qelozy-flv-writer IN OUT.flv [--frames-x]\n");
        return 64;
    }
    MediaSamples media;
    std::string error;
    if (!ReadMediaSamples(argv[1], &media, &error) ||
        !WriteEnhancedFlv(media, argv[2], options, &error)) {
        std::fprintf(stderr, "qelozy-flv-writer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
