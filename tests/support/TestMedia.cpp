/*
 * Resolves the test-media folder from the QELOZY_TEST_MEDIA_DIR definition, creating it on each
 * call. Requests are forwarded to MakeMedia with that folder, and FLV arguments are built by
 * FlvArgs.
 */
#include "support/TestMedia.h"

#include <filesystem>

std::string TestMediaDir() {
    std::filesystem::create_directories(QELOZY_TEST_MEDIA_DIR);
    return QELOZY_TEST_MEDIA_DIR;
}

std::string MakeTestMedia(const std::string& name, const std::string& ffmpegArgs) {
    return MakeMedia(TestMediaDir(), name, ffmpegArgs);
}

std::string MakeFlv(const std::string& name, double seconds, const std::string& size, int fps,
                    int rate, int channels, int toneHz) {
    return MakeTestMedia(name, FlvArgs(seconds, size, fps, rate, channels, toneHz));
}
