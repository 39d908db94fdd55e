// Reads a file's coded video and audio samples with libavformat (an MP4 of HEVC, AV1 or VP9 with
// AAC or MP3 sound, or an MP3 file), as the FLV writer needs them.
#pragma once

#include <string>

#include "tools/media/MediaSamples.h"

// Fills `out` from the first video and the first audio stream. The video's configuration record is
// the MP4's hvcC/av1C/vpcC payload (FFmpeg 5.1 hands hvcC and av1C over as extradata but turns vpcC
// into codec parameters, so vpcC is read from the file's boxes and, for other containers, rebuilt
// from those parameters the way FFmpeg's MP4 writer fills it). Returns false with `error` set for
// other codecs or unreadable files.
bool ReadMediaSamples(const std::string& path, MediaSamples* out, std::string* error);
