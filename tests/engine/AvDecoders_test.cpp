// The libavcodec decoders over the decoder table's files, demultiplexed by the real parser: every
// picture bit-exact with ffmpeg's own decode in presentation order, and the tone heard for the
// file's length at the stream's own rate. Then the configuration and byte-order rules on small
// made-up packets.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/AvAudioDecoder.h"
#include "engine/AvVideoDecoder.h"
#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "stream/PlayerError.h"
#include "stream/StreamSession.h"
#include "support/DecoderTableMedia.h"
#include "support/FakeSink.h"
#include "support/FrameMd5.h"
#include "support/TestMedia.h"
#include "support/ToneAnalysis.h"

namespace {

// Each packet copies its bytes, so it stays usable after the session, source, parser and sink made
// in Demultiplex are gone.
struct Packet {
    MediaPacketInfo info;
    std::vector<uint8_t> data;
};

// Every packet the demultiplexer hands on for the file, with a copy of its bytes.
std::vector<Packet> Demultiplex(const std::string& path, std::string* error) {
    // Default tuning; the source and the parser share this session's buffer.
    StreamSession session{Tuning{}};
    CFileSource source(session);
    std::vector<Packet> packets;
    if (source.Open(path.c_str()) != 0) {
        *error = "cannot open " + path;
        return packets;
    }
    CFlvParser parser(&source, session);
    FakeSink sink;
    // Wired before pulling: the source feeds the parser, and the parser feeds the sink.
    parser.sink = &sink;
    source.sink = &parser;
    PullAllTags(parser, sink);
    // Only the first recorded error's code is reported.
    if (!sink.errors.empty()) *error = "parser error " + std::to_string(sink.errors[0].first);
    for (const RecordedPacket& p : sink.packets)
        packets.push_back({p.info, std::vector<uint8_t>(p.data, p.data + p.length)});
    return packets;
}

struct DecodedPicture {
    int64_t pts;
    std::string md5;  // of the planes one after the other, rows unpadded
};

void Collect(CAvVideoDecoder& decoder, std::vector<DecodedPicture>* out) {
    // Takes every frame the decoder has ready, until Receive gives null.
    while (const AVFrame* f = decoder.Receive()) {
        const auto format = AVPixelFormat(f->format);
        const int size = av_image_get_buffer_size(format, f->width, f->height, 1);
        // Alignment 1 gives the size with rows unpadded, as FrameMd5 hashes the planes; the max
        // with 0 keeps a negative size from becoming a huge vector length.
        std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
        av_image_copy_to_buffer(bytes.data(), size, f->data, f->linesize, format, f->width,
                                f->height, 1);
        out->push_back({f->pts, FrameMd5Hex(bytes.data(), bytes.size())});
    }
}

// Feeds the video packets as the player will: a Configuration packet (re)opens the decoder, the
// end of a sequence drains it.
std::vector<DecodedPicture> DecodeVideo(const std::vector<Packet>& packets, std::string* error,
                                        bool skipNonReference = false) {
    CAvVideoDecoder decoder;
    decoder.SetSkipNonReference(skipNonReference);
    std::vector<DecodedPicture> pictures;
    for (const Packet& p : packets) {
        if (p.info.kind != PACKET_VIDEO) continue;
        if (p.info.role == ROLE_CONFIGURATION) {
            // Before a new configuration reopens the decoder, the old decoder's ready frames are
            // collected and the rest drained out, so no picture of the previous sequence is lost.
            Collect(decoder, &pictures);
            decoder.Drain();
            Collect(decoder, &pictures);
            if (decoder.Open(p.info.codec, p.data.data(), uint32_t(p.data.size())) != 0) {
                *error = decoder.ErrorText();
                return pictures;
            }
            continue;
        }
        if (!decoder.IsOpen()) {
            // Codecs without a configuration packet open with their one formatBits byte, as VP6
            // takes its adjustment byte; a codec that needs a configuration fails here instead.
            const uint8_t adjustment = p.info.formatBits;
            const int opened = CAvVideoDecoder::NeedsConfiguration(p.info.codec)
                                   ? ERR_CODEC_OPEN
                                   : decoder.Open(p.info.codec, &adjustment, 1);
            if (opened != 0) {
                *error = "coded frame before the decoder could open: " + decoder.ErrorText();
                return pictures;
            }
        }
        // An end of sequence flushes the decoder rather than sending bytes;
        // DrainedDecoderTakesTheNextSequence requires Send to work again afterwards.
        if (p.info.role == ROLE_END_OF_SEQUENCE) {
            decoder.Drain();
        } else {
            EXPECT_EQ(decoder.Send(p.data.data(), uint32_t(p.data.size()), p.info), 0);
        }
        Collect(decoder, &pictures);
    }
    // The last drain gives the pictures still held for reordering.
    decoder.Drain();
    Collect(decoder, &pictures);
    return pictures;
}

std::vector<int16_t> DecodeSound(const std::vector<Packet>& packets, int* rate,
                                 std::string* error) {
    CAvAudioDecoder decoder;
    std::vector<int16_t> pcm;
    for (const Packet& p : packets) {
        if (p.info.kind != PACKET_AUDIO) continue;
        // An audio configuration, such as AAC's AudioSpecificConfig, opens the decoder with its
        // bytes; other codecs open at the first coded frame with none.
        if (p.info.role == ROLE_CONFIGURATION) {
            if (decoder.Open(p.info, p.data.data(), uint32_t(p.data.size())) != 0) {
                *error = decoder.ErrorText();
                return pcm;
            }
            continue;
        }
        if (!decoder.IsOpen() && decoder.Open(p.info, nullptr, 0) != 0) {
            *error = decoder.ErrorText();
            return pcm;
        }
        EXPECT_EQ(decoder.Decode(p.data.data(), uint32_t(p.data.size()), &pcm), 0);
    }
    // Drain appends what the decoder still holds after the last packet.
    EXPECT_EQ(decoder.Drain(&pcm), 0);
    *rate = decoder.OutputRate();
    return pcm;
}

std::vector<int16_t> Channel(const std::vector<int16_t>& interleaved, int channel) {
    std::vector<int16_t> one;
    // Samples are interleaved AV_AUDIO_OUTPUT_CHANNELS to a frame, so channel c is every such
    // sample from index c.
    for (size_t k = size_t(channel); k < interleaved.size(); k += AV_AUDIO_OUTPUT_CHANNELS)
        one.push_back(interleaved[k]);
    return one;
}

// How far the sound packets handed on reach: the last one's start plus the spacing before it
// (sound packets of one stream last alike). The player never reads a file's last kilobyte, which
// at 16 kbit/s is half a second.
double SoundSeconds(const std::vector<Packet>& packets) {
    uint32_t lastMs = 0, spacingMs = 0;
    for (const Packet& p : packets) {
        if (p.info.kind != PACKET_AUDIO || p.info.role != ROLE_CODED_FRAME) continue;
        // Example: packets at 0, 23 and 46 ms give a spacing of 23 and a result of 0.069 s; with
        // no sound packets the result is 0.
        spacingMs = p.info.timestamp - lastMs;
        lastMs = p.info.timestamp;
    }
    return (lastMs + spacingMs) / 1000.0;
}

TEST(AvDecoders, DecoderTableFilesDecodeAsFfmpegDecodesThem) {
    for (const DecoderTableRow& row : DecoderTableRows()) {
        SCOPED_TRACE(row.name);
        const DecoderTableMedia media = MakeDecoderTableMedia(row);
        ASSERT_EQ(media.error, "");
        std::string error;
        const std::vector<Packet> packets = Demultiplex(media.flv, &error);
        ASSERT_EQ(error, "");
        ASSERT_FALSE(packets.empty());

        const auto firstOf = [&](int kind) {
            return std::find_if(packets.begin(), packets.end(),
                                [&](const Packet& p) { return p.info.kind == kind; });
        };
        const auto video = firstOf(PACKET_VIDEO);
        // Only files whose codec CAvVideoDecoder handles are compared picture by picture; the
        // sound checks below run for every row.
        if (video != packets.end() && CAvVideoDecoder::Handles(video->info.codec)) {
            const std::vector<DecodedPicture> pictures = DecodeVideo(packets, &error);
            ASSERT_EQ(error, "");
            const FrameMd5 reference = ReadFrameMd5(media.pictureReference);
            ASSERT_EQ(reference.error, "");
            const std::vector<FrameMd5Entry> want = reference.Stream(0);
            // The tags in the file's last kilobyte are never played: a few pictures less.
            ASSERT_LE(pictures.size(), want.size());
            // At most five pictures may be missing at the end.
            EXPECT_GE(pictures.size() + 5, want.size());
            for (size_t i = 0; i < pictures.size(); ++i) {
                SCOPED_TRACE("picture " + std::to_string(i));
                EXPECT_EQ(pictures[i].md5, want[i].md5);
                // ffmpeg's command line moves the start of its output; the spacing is the file's.
                EXPECT_EQ(pictures[i].pts - pictures[0].pts,
                          reference.Milliseconds(0, want[i].pts - want[0].pts));
            }
        }

        const auto sound = firstOf(PACKET_AUDIO);
        // Every table file must carry sound.
        ASSERT_NE(sound, packets.end());
        if (CAvAudioDecoder::Handles(sound->info.codec)) {
            int rate = 0;
            const std::vector<int16_t> pcm = DecodeSound(packets, &rate, &error);
            ASSERT_EQ(error, "");
            // Rates above AV_AUDIO_MAX_OUTPUT_RATE come out at that rate; lower rates stay as they
            // are.
            EXPECT_EQ(rate, std::min(row.sampleRate, AV_AUDIO_MAX_OUTPUT_RATE));
            ASSERT_GT(rate, 0);
            const double played = SoundSeconds(packets);
            // 0.6 s leaves room for the file's last kilobyte, which is never read.
            EXPECT_NEAR(played, DecoderTableSeconds(), 0.6);
            for (int channel = 0; channel < AV_AUDIO_OUTPUT_CHANNELS; ++channel) {
                SCOPED_TRACE("channel " + std::to_string(channel));
                // TrimSilence, given 1000, cuts the silence at the channel's ends, so length and
                // pitch are measured on the tone alone.
                const std::vector<int16_t> heard = TrimSilence(Channel(pcm, channel), 1000);
                EXPECT_NEAR(double(heard.size()) / rate, played, 0.2);
                // The tone must lie within 1% of the row's frequency.
                EXPECT_NEAR(ToneFrequency(heard, rate), row.toneHz, row.toneHz * 0.01);
            }
        }
    }
}

// An end of sequence before every key frame: each new sequence decodes as if the stream had
// gone on, so a drained decoder must take packets again.
TEST(AvDecoders, DrainedDecoderTakesTheNextSequence) {
    // The first table row must be H.264 (FLV video codec 7), whose key frames mark where the cuts
    // go.
    const DecoderTableRow& row = DecoderTableRows().front();
    ASSERT_EQ(std::string(row.video), "7");
    const DecoderTableMedia media = MakeDecoderTableMedia(row);
    ASSERT_EQ(media.error, "");
    std::string error;
    const std::vector<Packet> packets = Demultiplex(media.flv, &error);
    ASSERT_EQ(error, "");
    std::vector<Packet> cut;
    int sequences = 0;
    for (const Packet& p : packets) {
        // sequences++ > 0 counts every key frame but puts an end before the second and later ones
        // only, so the first sequence starts as it was.
        if (p.info.kind == PACKET_VIDEO && p.info.role == ROLE_CODED_FRAME && p.info.IsKeyFrame() &&
            sequences++ > 0) {
            // The end packet takes the key frame's info, timestamp included, but carries no bytes.
            Packet end{p.info, {}};
            end.info.role = ROLE_END_OF_SEQUENCE;
            cut.push_back(end);
        }
        cut.push_back(p);
    }
    // At least three key frames, so at least two cuts.
    ASSERT_GE(sequences, 3);
    const std::vector<DecodedPicture> whole = DecodeVideo(packets, &error);
    // Both decodes write to the same error string, so an error in either leaves it non-empty.
    const std::vector<DecodedPicture> pieces = DecodeVideo(cut, &error);
    ASSERT_EQ(error, "");
    // Same count, same hashes and same timestamps: draining between sequences loses and changes
    // nothing.
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i].md5, whole[i].md5) << "picture " << i;
        EXPECT_EQ(pieces[i].pts, whole[i].pts) << "picture " << i;
    }
}

// A player that falls behind skips the frames nothing refers to; the B-frames that others refer to
// (x264's pyramid) still decode, so every picture that comes out is the one a full decode gives.
TEST(AvDecoders, SkippingNonReferenceFramesLeavesTheOtherPicturesIntact) {
    const DecoderTableRow& row = DecoderTableRows().front();
    ASSERT_EQ(std::string(row.video), "7");
    const DecoderTableMedia media = MakeDecoderTableMedia(row);
    ASSERT_EQ(media.error, "");
    std::string error;
    const std::vector<Packet> packets = Demultiplex(media.flv, &error);
    ASSERT_EQ(error, "");
    const std::vector<DecodedPicture> whole = DecodeVideo(packets, &error);
    const std::vector<DecodedPicture> skipped = DecodeVideo(packets, &error, true);
    ASSERT_EQ(error, "");
    // Example: 100 pictures in full must give between 26 and 74 with skipping.
    EXPECT_LT(skipped.size(), whole.size() * 3 / 4) << "no frame was skipped";
    EXPECT_GT(skipped.size(), whole.size() / 4);
    // Matched by timestamp, since skipped frames leave gaps in the order.
    std::map<int64_t, std::string> wholeByPts;
    for (const DecodedPicture& p : whole) wholeByPts[p.pts] = p.md5;
    for (const DecodedPicture& p : skipped) {
        // Every picture of the skipping decode must be one the full decode gave.
        ASSERT_EQ(wholeByPts.count(p.pts), 1u) << "picture at " << p.pts;
        EXPECT_EQ(p.md5, wholeByPts[p.pts]) << "picture at " << p.pts << " broken by a skip";
    }
}

struct OpenCase {
    const char* name;
    uint8_t kind;
    uint8_t codec;
    std::vector<uint8_t> config;
    int code;
    const char* named;  // what the message must name; "" when it opens
};

TEST(AvDecoders, OpenNeedsAConfigurationOfItsCodec) {
    const OpenCase cases[] = {
        {"AVC without record", PACKET_VIDEO, VIDEO_AVC, {}, ERR_CODEC_OPEN, "H.264"},
        {"AVC record of version 0",
         PACKET_VIDEO,
         VIDEO_AVC,
         {0, 0x64, 0, 0x1f, 0xff, 0xe1, 0},
         ERR_CODEC_OPEN,
         "H.264"},
        {"AVC record cut short", PACKET_VIDEO, VIDEO_AVC, {1, 0x64, 0}, ERR_CODEC_OPEN, "H.264"},
        {"HEVC without record", PACKET_VIDEO, VIDEO_HEVC, {}, ERR_CODEC_OPEN, "HEVC"},
        {"HEVC record cut short",
         PACKET_VIDEO,
         VIDEO_HEVC,
         {1, 1, 0x60, 0, 0, 0},
         ERR_CODEC_OPEN,
         "HEVC"},
        {"AV1 record without marker",
         PACKET_VIDEO,
         VIDEO_AV1,
         {0x01, 0, 0, 0},
         ERR_CODEC_OPEN,
         "AV1"},
        {"VP9 without record", PACKET_VIDEO, VIDEO_VP9, {}, ERR_CODEC_OPEN, "VP9"},
        {"screen video needs none", PACKET_VIDEO, VIDEO_SCREEN, {}, 0, ""},
        {"VP6 takes its adjustment byte", PACKET_VIDEO, VIDEO_VP6, {0x00}, 0, ""},
        {"Sorenson H.263 stays with its own decoder",
         PACKET_VIDEO,
         VIDEO_SORENSON_H263,
         {},
         ERR_CODEC_MISSING,
         "Sorenson"},
        {"AAC without AudioSpecificConfig", PACKET_AUDIO, AUDIO_AAC, {}, ERR_CODEC_OPEN, "AAC"},
        {"AAC config of object type 0",
         PACKET_AUDIO,
         AUDIO_AAC,
         {0x00, 0x10},
         ERR_CODEC_OPEN,
         "AAC"},
        {"AAC-LC 44.1 kHz stereo", PACKET_AUDIO, AUDIO_AAC, {0x12, 0x10}, 0, ""},
        {"MP3 stays with libmad", PACKET_AUDIO, AUDIO_MP3, {}, ERR_CODEC_MISSING, "MP3"},
        {"Nellymoser needs none", PACKET_AUDIO, AUDIO_NELLYMOSER, {}, 0, ""},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty configuration is passed as null, so the decoder sees no record at all.
        const uint8_t* config = c.config.empty() ? nullptr : c.config.data();
        const auto length = uint32_t(c.config.size());
        int code = 0;
        std::string text;
        bool open = false;
        if (c.kind == PACKET_VIDEO) {
            CAvVideoDecoder decoder;
            code = decoder.Open(c.codec, config, length);
            text = decoder.ErrorText();
            open = decoder.IsOpen();
        } else {
            CAvAudioDecoder decoder;
            MediaPacketInfo info;
            info.kind = PACKET_AUDIO;
            info.codec = c.codec;
            info.formatBits = 0x0F;  // 44 kHz, 16-bit, stereo
            code = decoder.Open(info, config, length);
            text = decoder.ErrorText();
            open = decoder.IsOpen();
        }
        EXPECT_EQ(code, c.code);
        // A decoder is open exactly when Open returned 0; a failed Open leaves none.
        EXPECT_EQ(open, c.code == 0);
        if (c.code != 0) {
            // The message must name the codec it failed on.
            EXPECT_NE(text.find(c.named), std::string::npos) << text;
        }
    }
}

struct PcmCase {
    const char* name;
    uint8_t codec;
    uint8_t formatBits;  // rate 3-2, 16-bit 1, stereo 0
    std::vector<uint8_t> bytes;
    int rate;
    std::vector<int16_t> stereo;  // interleaved left, right
};

// Linear PCM sample by sample: byte order by format, unsigned 8-bit, mono on both sides at its own
// level, and the flags' rate kept.
TEST(AvDecoders, LinearPcmKeepsEverySample) {
    // Worked cases. 0x0E is 44100 Hz, 16-bit mono, and big-endian ff fe is -2, repeated on both
    // sides. 0x0F little-endian 02 80 is 0x8002, which is -32766. Unsigned 8-bit 0x80 is 0, 0xff
    // is 0x7f00 and 0x00 is -0x8000. At 0x00 (5512 Hz), 0x81 gives 0x100 and 0x7f gives -0x100.
    const PcmCase cases[] = {
        {"format 0, 16-bit: big-endian",
         AUDIO_PCM_PLATFORM,
         0x0E,
         {0x12, 0x34, 0xff, 0xfe},
         44100,
         {0x1234, 0x1234, -2, -2}},
        {"format 3, 16-bit: little-endian",
         AUDIO_PCM_LE,
         0x0E,
         {0x34, 0x12, 0xfe, 0xff},
         44100,
         {0x1234, 0x1234, -2, -2}},
        {"format 3, stereo", AUDIO_PCM_LE, 0x0F, {0x01, 0x00, 0x02, 0x80}, 44100, {1, -32766}},
        {"format 0, 8-bit: unsigned",
         AUDIO_PCM_PLATFORM,
         0x08,
         {0x80, 0xff, 0x00},
         22050,
         {0, 0, 0x7f00, 0x7f00, -0x8000, -0x8000}},
        {"format 3, 8-bit at 5.5 kHz",
         AUDIO_PCM_LE,
         0x00,
         {0x81, 0x7f},
         5512,
         {0x100, 0x100, -0x100, -0x100}},
    };
    for (const PcmCase& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPacketInfo info;
        info.kind = PACKET_AUDIO;
        info.codec = c.codec;
        info.formatBits = c.formatBits;
        CAvAudioDecoder decoder;
        // Linear PCM opens with no configuration; the format bits alone set its layout.
        ASSERT_EQ(decoder.Open(info, nullptr, 0), 0) << decoder.ErrorText();
        std::vector<int16_t> pcm;
        ASSERT_EQ(decoder.Decode(c.bytes.data(), uint32_t(c.bytes.size()), &pcm), 0);
        // Drain after Decode, so pcm holds everything the decoder produced.
        ASSERT_EQ(decoder.Drain(&pcm), 0);
        EXPECT_EQ(decoder.OutputRate(), c.rate);
        EXPECT_EQ(pcm, c.stereo);
    }
}

struct ResampleCase {
    const char* name;  // file stem
    const char* ffmpegArgs;
    int outputRate;
};

// Sound comes out at its own rate up to 48 kHz (above, it comes down to 48 kHz) and in two
// channels whatever it has; the tone and the length stay.
TEST(AvDecoders, SoundComesOutAsStereoAtMost48kHz) {
    // 96 kHz comes down to 48 kHz, 5.1 is folded into two channels, stereo ADPCM at 11025 Hz keeps
    // its rate, and Nellymoser keeps 8 and 16 kHz.
    const ResampleCase cases[] = {
        {"avdecode-aac-96k",
         "-f lavfi -i sine=frequency=1000:sample_rate=96000:duration=3 -c:a aac -ar 96000 -ac 2",
         48000},
        {"avdecode-aac-5.1",
         "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=3 -c:a aac -ar 48000 "
         "-af 'pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0' -ac 6",
         48000},
        {"avdecode-adpcm-11k-stereo",
         "-f lavfi -i sine=frequency=1000:sample_rate=11025:duration=3 -c:a adpcm_swf -ar 11025 "
         "-ac 2",
         11025},
        // Nellymoser at 8 and 16 kHz has sound formats of its own whose rate flags do not tell
        // the rate.
        {"avdecode-nellymoser-8k",
         "-f lavfi -i sine=frequency=1000:sample_rate=8000:duration=3 -c:a nellymoser -ar 8000 "
         "-ac 1",
         8000},
        {"avdecode-nellymoser-16k",
         "-f lavfi -i sine=frequency=1000:sample_rate=16000:duration=3 -c:a nellymoser -ar 16000 "
         "-ac 1",
         16000},
    };
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is made with these ffmpeg arguments; an empty path means it could not be made.
        const std::string flv = MakeTestMedia(std::string(c.name) + ".flv", c.ffmpegArgs);
        ASSERT_NE(flv, "");
        std::string error;
        const std::vector<Packet> packets = Demultiplex(flv, &error);
        ASSERT_EQ(error, "");
        int rate = 0;
        const std::vector<int16_t> pcm = DecodeSound(packets, &rate, &error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(rate, c.outputRate);
        ASSERT_GT(rate, 0);
        const double played = SoundSeconds(packets);
        // A three-second tone, with the same 0.6 s allowance for the unread end.
        EXPECT_NEAR(played, 3.0, 0.6);
        for (int channel = 0; channel < AV_AUDIO_OUTPUT_CHANNELS; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const std::vector<int16_t> heard = TrimSilence(Channel(pcm, channel), 1000);
            EXPECT_NEAR(double(heard.size()) / rate, played, 0.2);
            // 1000 Hz within 1%.
            EXPECT_NEAR(ToneFrequency(heard, rate), 1000, 10);
        }
    }
}

// The heavy codecs decode on one frame thread per core, at most four; the light ones on the
// caller's thread.
TEST(AvDecoders, HeavyCodecsDecodeOnFrameThreads) {
    // One thread per core, between 1 and 4; an unknown core count (0) counts as 1.
    const int cores = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    for (const DecoderTableRow& row : DecoderTableRows()) {
        const std::string video = row.video;
        // H.264, HEVC and VP9 are the heavy codecs; screen video ("3") is checked to stay on one
        // thread.
        if (video != "7" && video != "hvc1" && video != "vp09" && video != "3") continue;
        SCOPED_TRACE(row.name);
        const DecoderTableMedia media = MakeDecoderTableMedia(row);
        ASSERT_EQ(media.error, "");
        std::string error;
        const std::vector<Packet> packets = Demultiplex(media.flv, &error);
        ASSERT_EQ(error, "");
        const auto first = std::find_if(packets.begin(), packets.end(), [](const Packet& p) {
            return p.info.kind == PACKET_VIDEO;
        });
        ASSERT_NE(first, packets.end());
        CAvVideoDecoder decoder;
        // Opens with the first video packet's bytes only when that packet is a configuration;
        // otherwise with length 0.
        ASSERT_EQ(
            decoder.Open(first->info.codec, first->data.data(),
                         first->info.role == ROLE_CONFIGURATION ? uint32_t(first->data.size()) : 0),
            0)
            << decoder.ErrorText();
        EXPECT_EQ(decoder.FrameThreadCount(), video == "3" ? 1 : cores);
    }
}

}  // namespace
