// The decoder table's test files: one 10-second FLV per kind of video and sound an FLV carries,
// with its references. Files made by the ffmpeg command where it can write them; HEVC, AV1 and VP9
// (extended video header) and MP3 at 8 kHz through the media tools' FLV writer from a file the
// ffmpeg command encodes. Everything is made once into the build's test-media folder.
#pragma once

#include <string>
#include <vector>

struct DecoderTableRow {
    const char* name;  // file stem under the test-media folder
    // How the FLV is labelled: its video codec id (2 Sorenson H.263, 3/6 screen video, 7 AVC) or
    // extended FourCC text, and its sound format (0 PCM, 1 ADPCM, 2 MP3, 3 PCM little-endian,
    // 6 Nellymoser, 7 A-law, 8 µ-law, 10 AAC, 11 Speex, 14 MP3 8 kHz); video "" for sound only.
    const char* video;
    int soundFormat;
    int width, height;  // 0 for sound only
    int fps;
    int sampleRate;
    int channels;
    int toneHz;  // the sine the sound carries from start to end
    // How it is made: ffmpeg arguments writing the FLV itself, or (extended rows and MP3 8 kHz)
    // the source file the FLV writer copies from, ending in .mp4 or .mp3.
    const char* source;  // "" when ffmpeg writes the FLV
    const char* ffmpegArgs;
};

// Every row; the file length is DecoderTableSeconds().
const std::vector<DecoderTableRow>& DecoderTableRows();
constexpr double DecoderTableSeconds() { return 10; }

struct DecoderTableMedia {
    std::string flv;  // the file to play
    // `ffmpeg -f framemd5` of the decoded pictures: of the FLV, or for the rows the FLV writer
    // made, of the source file (the packaged ffmpeg cannot read the extended header). Empty for
    // sound-only rows.
    std::string pictureReference;
    std::string source;  // the source file, for rows made through the FLV writer
    std::string error;   // why a file could not be made
};

// Makes (once) and returns the row's files.
DecoderTableMedia MakeDecoderTableMedia(const DecoderTableRow& row);
