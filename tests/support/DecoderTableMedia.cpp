/*
 * Lists the decoder-table rows and makes each row's files on demand. A row without a source gets
 * its FLV straight from ffmpeg; a row with one first gets its source file from ffmpeg, then an FLV
 * written from that file's samples by the media tools' writer. Rows with video also get a framemd5
 * picture reference. Failures are reported through the error field, not thrown, and an early
 * return leaves the later fields empty.
 */
#include "support/DecoderTableMedia.h"

#include <string>

#include "support/FrameMd5.h"
#include "support/TestMedia.h"
#include "tools/media/ContainerReader.h"
#include "tools/media/EnhancedFlvWriter.h"

namespace {

// 10 s of the test pattern (yuv420p: encoders would otherwise pick RGB 4:4:4 for it) and a sine.
#define PATTERN(size, fps) "-f lavfi -i testsrc=size=" size ":rate=" fps ":duration=10 "
// These macros expand to string literals that are joined with their neighbours by literal
// concatenation, so their arguments must be literals too.
#define TONE(hz, rate) "-f lavfi -i sine=frequency=" hz ":sample_rate=" rate ":duration=10 "
#define YUV420 "-pix_fmt yuv420p "
// Sorenson H.263 (ffmpeg's flv1) in yuv420p at a fixed quantiser of 5.
#define H263 YUV420 "-c:v flv1 -q:v 5 "

}  // namespace

// Built on the first call and returned by reference, so the rows live for the rest of the program.
// Each row's fields run: name, video, soundFormat, width, height, fps, sampleRate, channels,
// toneHz, source, ffmpegArgs.
const std::vector<DecoderTableRow>& DecoderTableRows() {
    static const std::vector<DecoderTableRow> rows = {
        {"table-h264-bframes-aac", "7", 10, 320, 240, 25, 44100, 2, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "44100") YUV420
         "-c:v libx264 -preset veryfast -bf 3 -g 50 -c:a aac -ar 44100 -ac 2"},
        {"table-h264-high-720p-aac48k", "7", 10, 1280, 720, 25, 48000, 2, 1000, "",
         PATTERN("1280x720", "25") TONE("1000", "48000") YUV420
         "-c:v libx264 -preset veryfast -profile:v high -bf 3 -g 50 -b:v 1500k "
         "-c:a aac -ar 48000 -ac 2"},
        {"table-h263-mp3", "2", 2, 320, 240, 25, 44100, 1, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "44100") H263 "-c:a libmp3lame -ar 44100 -ac 1"},
        {"table-nellymoser", "2", 6, 320, 240, 25, 22050, 1, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "22050") H263 "-c:a nellymoser -ar 22050 -ac 1"},
        {"table-adpcm", "2", 1, 320, 240, 25, 22050, 1, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "22050") H263 "-c:a adpcm_swf -ar 22050 -ac 1"},
        {"table-g711-alaw", "2", 7, 320, 240, 25, 8000, 1, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "8000") H263 "-c:a pcm_alaw -ar 8000 -ac 1"},
        {"table-g711-mulaw", "2", 8, 320, 240, 25, 8000, 1, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "8000") H263 "-c:a pcm_mulaw -ar 8000 -ac 1"},
        // Format 0 is written as 8-bit only: ffmpeg stores 16-bit format 0 big-endian but reads it
        // back as the machine's order, so no reference would agree on it.
        {"table-pcm-u8", "2", 0, 320, 240, 25, 22050, 1, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "22050") H263 "-c:a pcm_u8 -ar 22050 -ac 1"},
        {"table-pcm-s16le", "2", 3, 320, 240, 25, 44100, 2, 1000, "",
         PATTERN("320x240", "25") TONE("1000", "44100") H263 "-c:a pcm_s16le -ar 44100 -ac 2"},
        // The speech codec keeps a 440 Hz sine a sine; at 1 kHz its pitch model halves it.
        {"table-speex", "2", 11, 320, 240, 25, 16000, 1, 440, "",
         PATTERN("320x240", "25") TONE("440", "16000") H263 "-c:a libspeex -ar 16000 -ac 1"},
        {"table-screen1", "3", 2, 320, 240, 25, 44100, 1, 1000, "",
         "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 " TONE(
             "1000", "44100") "-c:v flashsv -g 50 -c:a libmp3lame -ar 44100 -ac 1"},
        {"table-screen2", "6", 2, 320, 240, 25, 44100, 1, 1000, "",
         "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 " TONE(
             "1000", "44100") "-c:v flashsv2 -g 50 -c:a libmp3lame -ar 44100 -ac 1"},
        {"table-hevc-aac", "hvc1", 10, 320, 240, 25, 44100, 2, 1000, "table-hevc-aac.mp4",
         PATTERN("320x240", "25") TONE("1000", "44100") YUV420
         "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=3:keyint=50 "
         "-tag:v hvc1 -c:a aac -ar 44100 -ac 2"},
        {"table-av1-aac", "av01", 10, 320, 240, 25, 44100, 2, 1000, "table-av1-aac.mp4",
         PATTERN("320x240", "25") TONE("1000", "44100") YUV420
         "-c:v libaom-av1 -cpu-used 8 -row-mt 1 -b:v 300k -g 50 -c:a aac -ar 44100 -ac 2"},
        {"table-vp9-mp3", "vp09", 2, 320, 240, 25, 44100, 1, 1000, "table-vp9-mp3.mp4",
         PATTERN("320x240", "25") TONE("1000", "44100") YUV420
         "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 300k -g 50 "
         "-c:a libmp3lame -ar 44100 -ac 1"},
        {"table-mp3-8k", "", 14, 0, 0, 0, 8000, 1, 1000, "table-mp3-8k.mp3",
         TONE("1000", "8000") "-c:a libmp3lame -ar 8000 -ac 1 -b:a 16k"},
    };
    return rows;
}

DecoderTableMedia MakeDecoderTableMedia(const DecoderTableRow& row) {
    DecoderTableMedia media;
    // Copied into strings so the file names can be built by concatenation.
    const std::string stem = row.name;
    const std::string source = row.source;
    // An empty source means ffmpeg writes the FLV itself under the row's stem.
    if (source.empty()) {
        media.flv = MakeTestMedia(stem + ".flv", row.ffmpegArgs);
    } else {
        media.source = MakeTestMedia(source, row.ffmpegArgs);
        // Without a source file nothing else can be made, so the function returns with an error
        // that names the source.
        if (media.source.empty()) {
            media.error = "ffmpeg could not make " + source;
            return media;
        }
        // The lambda reads the source's samples and writes the FLV to the path it is handed,
        // stopping at the first step that fails; either step may leave its reason in media.error.
        media.flv = MakeFileOnce(TestMediaDir(), stem + ".flv", [&](const std::string& tmp) {
            MediaSamples samples;
            return ReadMediaSamples(media.source, &samples, &media.error) &&
                   WriteEnhancedFlv(samples, tmp, FlvWriteOptions{}, &media.error);
        });
    }
    if (media.flv.empty()) {
        // A generic message is set only when no step gave a more specific reason.
        if (media.error.empty()) media.error = "could not make " + stem + ".flv";
        return media;
    }
    // A width of 0 marks a sound-only row, which gets no picture reference.
    if (row.width > 0) {
        // The -map 0:v:0 argument limits the checksums to the first video stream, so the sound
        // never enters the reference.
        media.pictureReference = MakeFrameMd5(
            stem + ".framemd5", source.empty() ? media.flv : media.source, "-map 0:v:0");
        // A missing reference sets the error but the FLV path is still returned.
        if (media.pictureReference.empty()) media.error = "no picture reference for " + stem;
    }
    return media;
}
