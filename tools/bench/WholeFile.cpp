/*
 * Times decoding of one local FLV against its media length. A CFileSource feeds a CFlvParser,
 * which hands each packet to ImmediateSink. Classic codecs go through UnpacedPlayer's own
 * DecodeVideoNow and DecodeAudioNow, whose renderers drop the output. Codecs that CAvVideoDecoder
 * or CAvAudioDecoder handle go to AvTracks. Process CPU time covers everything from ReadFileHeader
 * to the final drain, and the media length is the largest of three figures: the newest packet
 * timestamp, the null audio renderer's sample count, and AvTracks' decoded sound.
 */
#include "tools/bench/WholeFile.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/AvAudioDecoder.h"
#include "engine/AvVideoDecoder.h"
#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "engine/PictureScaler.h"
#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "engine/WaveOutRenderer.h"
#include "stream/TuningConfig.h"

namespace {

// GetInfo reports this area, with 16 bits per pixel, as the drawing surface.
constexpr int kAreaWidth = 240;
constexpr int kAreaHeight = 180;

// Draw discards every picture, so no display cost is counted.
class NullVideoRenderer : public IVideoRenderer {
  public:
    void SetFullScreen(bool) override {}
    int Init() override { return 0; }
    bool IsFullScreen() override { return false; }
    int GetInfo(int* width, int* height, int* bitsPerPixel) override {
        *width = kAreaWidth;
        *height = kAreaHeight;
        *bitsPerPixel = 16;
        return 0;
    }
    int Draw(const uint8_t*, uint32_t) override { return 0; }
    int CreateSurfaces(Window*) override { return 1; }
    void ReleaseSurfaces() override {}
};

// Takes blocks without playing them: no device, no pacing.
class NullAudioRenderer : public CWaveOutRenderer {
  public:
    int Open(int, int, int) override { return 0; }
    int Write(const int16_t*, uint32_t bytes, uint32_t) override {
        // Counts 16-bit samples, not bytes: a 960-byte block adds 480.
        samples += bytes / 2;
        return 0;
    }
    int ChangeVolume(bool, int) override { return 100; }
    int Close() override { return 0; }
    uint64_t samples = 0;
};

// A CPlayer whose two renderers are the null ones above; audio_ keeps a pointer to the audio
// renderer so AudioSamples can read its count, and is never deleted here.
class UnpacedPlayer : public CPlayer {
  public:
    explicit UnpacedPlayer(PlaybackSession& session)
        : CPlayer(session, nullptr, nullptr, nullptr, nullptr) {}
    // Called here rather than left to ~CPlayer: once ~CPlayer runs, any virtual call reaches only
    // CPlayer's versions, no longer these overrides.
    ~UnpacedPlayer() override { EndBeforeDestruction(); }
    IVideoRenderer* CreateVideoRenderer() override { return new NullVideoRenderer; }
    CWaveOutRenderer* CreateAudioRenderer() override { return audio_ = new NullAudioRenderer; }
    // 0 until CreateAudioRenderer has run.
    uint64_t AudioSamples() const { return audio_ ? audio_->samples : 0; }

  private:
    NullAudioRenderer* audio_ = nullptr;
};

// The newer codecs as the player plays them: libavcodec, and every picture converted to 32-bit
// pixels at its own size (the window of the real-time benchmark is the picture's size).
class AvTracks {
  public:
    // An end-of-sequence packet only drains. A configuration packet opens the decoder again with
    // its own bytes and is not sent. The first other packet that finds the decoder closed opens it
    // without configuration, except VP6, which passes its one formatBits byte.
    int Video(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) {
        if (info.role == ROLE_END_OF_SEQUENCE) {
            video_.Drain();
            return ShowPictures();
        }
        const bool configuration = info.role == ROLE_CONFIGURATION;
        if (configuration || !video_.IsOpen()) {
            const bool vp6 = info.codec == VIDEO_VP6 || info.codec == VIDEO_VP6_ALPHA;
            // Example: a VP6 packet opens with &info.formatBits and length 1; a 40-byte H.264
            // configuration packet opens with data and 40.
            const uint8_t* config = configuration ? data : vp6 ? &info.formatBits : nullptr;
            const int result = video_.Open(info.codec, config,
                                           configuration ? length
                                           : vp6         ? 1
                                                         : 0);
            // A failed open returns before Send, and configuration packets stop here after
            // opening.
            if (result != 0 || configuration) return result;
        }
        const int result = video_.Send(data, length, info);
        return result != 0 ? result : ShowPictures();
    }

    // Opens the same way as Video: with the configuration bytes, or with none when the first
    // packet arrives before any configuration.
    int Audio(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) {
        const bool configuration = info.role == ROLE_CONFIGURATION;
        if (configuration || !audio_.IsOpen()) {
            const int result =
                configuration ? audio_.Open(info, data, length) : audio_.Open(info, nullptr, 0);
            if (result != 0 || configuration) return result;
        }
        // Emptied first so the count below covers this packet's output alone.
        pcm_.clear();
        const int result = audio_.Decode(data, length, &pcm_);
        // Interleaved samples to frames: 2304 samples at 2 channels add 1152.
        frames_ += pcm_.size() / AV_AUDIO_OUTPUT_CHANNELS;
        return result;
    }

    // What the decoders still hold at the end of the file.
    int Finish() {
        // Only decoders that were opened are drained; a file without video returns 0 after the
        // sound.
        if (audio_.IsOpen()) {
            pcm_.clear();
            audio_.Drain(&pcm_);
            frames_ += pcm_.size() / AV_AUDIO_OUTPUT_CHANNELS;
        }
        if (!video_.IsOpen()) return 0;
        video_.Drain();
        return ShowPictures();
    }

    double AudioSeconds() const {
        // 0 while no audio decoder has a rate, so it cannot win the maximum in RunWholeFile;
        // 441000 frames at 44100 Hz give 10 s.
        return audio_.OutputRate() > 0 ? static_cast<double>(frames_) / audio_.OutputRate() : 0;
    }

  private:
    // Pulls every picture the decoder has ready and converts each, stopping at the first scaler
    // error.
    int ShowPictures() {
        while (const AVFrame* picture = video_.Receive()) {
            // Resized per picture because sizes may change mid-stream: 320x240 needs 307200 bytes.
            picture_.resize(static_cast<size_t>(picture->width) * picture->height * 4);
            const int result =
                scaler_.Scale(picture, picture_.data(), picture->width, picture->height, 32);
            if (result != 0) return result;
        }
        return 0;
    }

    CAvVideoDecoder video_;
    CAvAudioDecoder audio_;
    CPictureScaler scaler_;
    std::vector<uint8_t> picture_;
    std::vector<int16_t> pcm_;
    uint64_t frames_ = 0;
};

// Decodes every packet the moment the demultiplexer hands it over, through the player's own steps.
class ImmediateSink : public IParserSink {
  public:
    explicit ImmediateSink(CPlayer* player) : player_(player) {}
    void OnFileHeader(const char*, int) override {}
    // Queued delivery is ignored; every packet arrives through AddPacket and is decoded at once.
    int QueueVideoMessage(const uint8_t*, uint32_t) override { return 0; }
    int QueueAudioMessage(const uint8_t*, uint32_t) override { return 0; }
    // Only the latest code is kept; the read loop in RunWholeFile stops at the first non-zero one.
    void OnError(int code, int) override { error = code; }
    void OnEndOfData() override { ended = true; }
    int DecodeVideoNow(const uint8_t* data, uint32_t length, int frameTypeIndex,
                       int skip) override {
        return player_->DecodeVideoNow(data, length, frameTypeIndex, skip);
    }
    int DecodeAudioNow(const uint8_t* data, uint32_t length, int formatIndex,
                       uint32_t timestamp) override {
        return player_->DecodeAudioNow(data, length, formatIndex, timestamp);
    }
    int AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) override {
        // The largest timestamp seen, not the last one, so out-of-order packets cannot shorten the
        // media length.
        lastTimestamp = std::max(lastTimestamp, info.timestamp);
        if (info.kind == PACKET_AUDIO) {
            if (CAvAudioDecoder::Handles(info.codec)) return av.Audio(data, length, info);
            // The classic path receives the codec as its format index.
            return DecodeAudioNow(data, length, info.codec, info.timestamp);
        }
        if (CAvVideoDecoder::Handles(info.codec)) return av.Video(data, length, info);
        // Classic video is never skipped (skip 0), so every frame costs its full decode.
        return DecodeVideoNow(data, length, info.frameTypeIndex, 0);
    }

    AvTracks av;
    int error = 0;
    bool ended = false;
    uint32_t lastTimestamp = 0;

  private:
    CPlayer* player_;
};

double ProcessCpuSeconds() {
    timespec ts{};
    // Process CPU clock: the time of all threads is summed, libavcodec's frame threads included.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int RunWholeFile(const char* path) {
    const std::unique_ptr<PlaybackSession> session = PlaybackSession::Create(Tuning{});
    if (!session) {
        std::fprintf(stderr, "whole-file: out of memory\n");
        return 1;
    }
    int result = 1;
    double cpu = 0, mediaSeconds = 0;
    auto* source = new CFileSource(session->stream);
    if (source && source->Open(path) == 0) {
        auto* parser = new CFlvParser(source, session->stream);
        auto* player = new UnpacedPlayer(*session);
        // Any failure here is reported once and leaves result at 1.
        if (parser && parser->IsValid() && player && player->CreateRenderers() == 0) {
            ImmediateSink sink(player);
            // The source feeds the parser and the parser feeds the sink; both links must be set
            // before ReadFileHeader.
            source->sink = parser;
            parser->sink = &sink;
            // The clock starts after setup, so opening the file and creating renderers are not
            // counted.
            const double start = ProcessCpuSeconds();
            parser->ReadFileHeader();
            while (!sink.ended && sink.error == 0) parser->ReadNextTag();
            // Drained only when nothing failed; the drain falls inside the timed span.
            if (sink.error == 0) sink.error = sink.av.Finish();
            cpu = ProcessCpuSeconds() - start;
            // The classic sound is counted in the player's device samples (mono, 24 kHz).
            mediaSeconds =
                std::max({static_cast<double>(sink.lastTimestamp) / 1000.0,
                          static_cast<double>(player->AudioSamples()) / AUDIO_OUTPUT_RATE,
                          sink.av.AudioSeconds()});
            if (sink.error != 0) std::fprintf(stderr, "whole-file: error %d\n", sink.error);
            // Success needs both no error and a media length above zero.
            result = sink.error == 0 && mediaSeconds > 0 ? 0 : 1;
        } else {
            std::fprintf(stderr, "whole-file: cannot set up the decoding\n");
        }
        // The player goes before the parser, and the source is closed and deleted last.
        delete player;
        delete parser;
    } else {
        std::fprintf(stderr, "whole-file: cannot open %s\n", path);
    }
    if (source) {
        source->Close();
        delete source;
    }
    // Printed even on failure, with a ratio of 0 when no length was found: 2.5 s of CPU over 10 s
    // of media prints 0.250000.
    std::printf("{\"cpu_s_per_media_s\": %.6f, \"media_s\": %.3f}\n",
                mediaSeconds > 0 ? cpu / mediaSeconds : 0.0, mediaSeconds);
    return result;
}
