// Test media made on demand with the ffmpeg command into the build tree (never committed), by the
// maker the benchmark uses too. The decoder table's files are in DecoderTableMedia.h, their
// references in FrameMd5.h and PicturePsnr.h, the sync files and finders in SyncMarks.h and
// PcmFifoCapture.h.
#pragma once

#include <string>

#include "tools/media/FfmpegMedia.h"

// The test-media folder of the build tree (made if missing).
std::string TestMediaDir();

// Returns the path of `name` under the test-media folder, creating it first with
// `ffmpeg -y -loglevel error <ffmpegArgs> <path>` if it does not exist. Safe across processes.
// Returns an empty string if ffmpeg failed.
std::string MakeTestMedia(const std::string& name, const std::string& ffmpegArgs);

// A common FLV (see FlvArgs): Sorenson H.263 video (`size` WxH, `fps`) and MP3 audio (sine at
// `toneHz`, `rate` Hz, `channels`), `seconds` long. Empty `size` gives audio only; rate 0 gives
// video only.
std::string MakeFlv(const std::string& name, double seconds, const std::string& size = "320x240",
                    int fps = 25, int rate = 44100, int channels = 1, int toneHz = 1000);
