/*
 * Builds the sync test media with ffmpeg and turns captured output into mark times. ReadFrameDump
 * times dumped frames by file modification time and measures their mean luma, and FlashTimes picks
 * the dark-to-bright changes. BeepOnsets and BeepTimes find tone starts after silence in PCM
 * chunks joined end to end. SyncOffsets pairs each flash with its nearest beep, so the offsets
 * mean something only when flash and beep times share a clock.
 */
#include "support/SyncMarks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "support/PicturePsnr.h"
#include "support/TestMedia.h"

const std::vector<SyncMediaRow>& SyncMediaRows() {
    // Built once on the first call; callers get a reference to the same vector.
    static const std::vector<SyncMediaRow> rows = {
        {"sync-h263-mp3.flv", "flv1", "mp3", 25, 44100},
        {"sync-h264-bframes-aac.flv", "h264 (B-frames)", "aac", 25, 44100},
        {"sync-h264-aac48k-30fps.flv", "h264 (B-frames)", "aac", 30, 48000},
    };
    return rows;
}

const std::vector<double>& SyncMarkSeconds() {
    static const std::vector<double> marks = {1, 3, 5, 7, 9};
    return marks;
}

std::string MakeSyncMedia(const SyncMediaRow& row) {
    // For fps 25 the box is drawn when mod(n,50) is 25 (pictures 25, 75, 125, at 1, 3 and 5 s).
    // The factor lt(mod(t+1,2),0.1) is 1 for t in [1,1.1), [3,3.1) and so on, giving the 100 ms
    // beeps.
    const std::string fps = std::to_string(row.fps), rate = std::to_string(row.sampleRate);
    // The flash is the picture numbered fps, 3 fps, ...: exactly at the odd seconds.
    std::string args =
        "-f lavfi -i color=c=black:size=320x240:rate=" + fps +
        ":duration=10,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n\\," +
        std::to_string(2 * row.fps) + ")\\," + fps +
        ")' -f lavfi -i \"aevalsrc=0.8*sin(2*PI*1000*t)*lt(mod(t+1\\,2)\\,0.1):s=" + rate +
        ":d=10\" -pix_fmt yuv420p ";
    // MP3 rows get H.263 with mono sound; the others get H.264 with up to 3 B-frames, a key frame
    // every 2 s (-g 2*fps) and stereo AAC.
    if (std::string(row.audio) == "mp3")
        args += "-c:v flv1 -q:v 3 -c:a libmp3lame -ar " + rate + " -ac 1";
    else
        args += "-c:v libx264 -preset veryfast -bf 3 -g " + std::to_string(2 * row.fps) +
                " -c:a aac -ar " + rate + " -ac 2";
    return MakeTestMedia(row.name, args);
}

std::vector<TimedPicture> ReadFrameDump(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".ppm") files.push_back(entry.path());
    // Name order is the order FlashTimes sees, so a dark picture must sort before the bright one
    // that follows it.
    std::sort(files.begin(), files.end());
    std::vector<TimedPicture> out;
    for (const auto& file : files) {
        struct stat st {};
        // Files whose stat fails or that do not read as a picture are skipped.
        if (stat(file.c_str(), &st) != 0) continue;
        const RgbPicture picture = ReadPpm(file.string());
        if (picture.Empty()) continue;
        double sum = 0;
        // Weighted luma per RGB triple; the weights sum to 1, so an all-white picture gives 255. i
        // + 2 < size stops at the last full triple.
        for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
            sum += 0.299 * picture.rgb[i] + 0.587 * picture.rgb[i + 1] + 0.114 * picture.rgb[i + 2];
        out.push_back({double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9,
                       sum / double(picture.rgb.size() / 3)});
    }
    return out;
}

std::vector<double> FlashTimes(const std::vector<TimedPicture>& pictures, double threshold) {
    std::vector<double> out;
    bool bright = false;
    for (const TimedPicture& p : pictures) {
        const bool now = p.meanLuma > threshold;
        // Only the first bright picture of a run counts; since bright starts false, a dump that
        // opens bright records its first picture.
        if (now && !bright) out.push_back(p.seconds);
        bright = now;
    }
    return out;
}

std::vector<size_t> BeepOnsets(const int16_t* pcm, size_t frames, int channels, int sampleRate,
                               int threshold, double quietSeconds) {
    std::vector<size_t> out;
    // For example, 0.5 s at 44100 Hz is 22050 frames.
    const size_t quietFrames = size_t(quietSeconds * sampleRate);
    // The start of the capture counts as quiet, so a beep in its first instant is found too.
    size_t quietRun = quietFrames;
    for (size_t f = 0; f < frames; ++f) {
        bool loud = false;
        for (int c = 0; c < channels; ++c)
            loud = loud || std::abs(int(pcm[f * size_t(channels) + size_t(c)])) > threshold;
        if (loud) {
            // Every loud frame resets quietRun, so quiet samples inside a tone do not re-arm
            // detection until a full quietFrames gap has passed.
            if (quietRun >= quietFrames) out.push_back(f);
            quietRun = 0;
        } else {
            ++quietRun;
        }
    }
    return out;
}

std::vector<double> BeepTimes(const std::vector<TimedPcmChunk>& chunks, int channels,
                              int sampleRate, int threshold, double quietSeconds) {
    std::vector<int16_t> all;
    std::vector<size_t> starts;  // first frame of each chunk
    for (const TimedPcmChunk& chunk : chunks) {
        // starts holds the frame index at which each chunk begins within all.
        starts.push_back(all.size() / size_t(channels));
        all.insert(all.end(), chunk.samples.begin(), chunk.samples.end());
    }
    std::vector<double> out;
    for (size_t onset : BeepOnsets(all.data(), all.size() / size_t(channels), channels, sampleRate,
                                   threshold, quietSeconds)) {
        const size_t i =
            size_t(std::upper_bound(starts.begin(), starts.end(), onset) - starts.begin()) - 1;
        out.push_back(chunks[i].seconds + double(onset - starts[i]) / sampleRate);
    }
    return out;
}

std::vector<double> SyncOffsets(const std::vector<double>& flashes,
                                const std::vector<double>& beeps) {
    std::vector<double> out;
    // An empty flash list gives an empty result through the loop.
    if (beeps.empty()) return out;
    for (double flash : flashes) {
        double best = beeps.front();
        for (double beep : beeps)
            if (std::fabs(flash - beep) < std::fabs(flash - best)) best = beep;
        out.push_back(flash - best);
    }
    return out;
}
