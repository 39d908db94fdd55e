// The player: owns the playback thread, which pulls samples from the demultiplexer into the packet
// ring, decodes audio into the wave-out device and video onto the screen, paces video against the
// audio completions, and handles buffering, pause and the end of the stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/PipelineInterfaces.h"
#include "engine/PictureConversion.h"
#include "platform/Event.h"
#include "platform/Window.h"
#include "shell/crtdbg.h"

class CPlaybackPipelineBase;
class CFlvVideoDecoder;
class CMp3Decoder;
class CWaveOutRenderer;
class IVideoRenderer;

enum PlayerState : int { PLAYER_STOPPED = 1, PLAYER_PLAYING = 2, PLAYER_BUFFERING = 3 };

constexpr int PLAYER_END_MARKER = 8765;

class CPlayerBase : public IParserSink, public TrackedObject {
public:
    virtual ~CPlayerBase() = default;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual int Pause(bool pause) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual IVideoRenderer* CreateVideoRenderer() = 0;
    virtual CWaveOutRenderer* CreateAudioRenderer() = 0;
};

class CPlayer : public CPlayerBase {
public:
    CPlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser, Window* fullScreenWindow,
            Window* videoWindow);
    ~CPlayer() override;

    // Sink slots.
    void OnFileHeader(const char* versionText, int unused) override;
    int QueueVideoMessage(const uint8_t* data, uint32_t length) override;
    int QueueAudioMessage(const uint8_t* data, uint32_t length) override;
    void OnError(int code, int argument) override;
    void OnEndOfData() override;
    int DecodeVideoNow(const uint8_t* data, uint32_t length, int frameTypeIndex, int skip) override;
    int DecodeAudioNow(const uint8_t* data, uint32_t length, int formatIndex,
                       uint32_t timestamp) override;
    int AddPacket(const uint8_t* data, uint32_t length, int kind, int codecIndex, int frameTypeIndex,
                  uint32_t timestamp) override;

    // Control slots.
    void Play() override;
    void Stop() override;
    int Pause(bool pause) override;
    void Lock() override;
    void Unlock() override;
    IVideoRenderer* CreateVideoRenderer() override;
    CWaveOutRenderer* CreateAudioRenderer() override;

    // Makes and initialises both renderers; 0 or the failing renderer's code.
    int CreateRenderers();
    // Called on the audio device's thread for every finished block.
    void OnAudioBlockDone(uint32_t timestamp);

    int State() const { return state_.load(); }
    IVideoRenderer* VideoRenderer() const { return videoRenderer_; }
    CWaveOutRenderer* AudioRenderer() const { return audioRenderer_; }

private:
    struct SampleMessage;
    void PlaybackThread();
    int VideoStep(const uint8_t* data, uint32_t length, int codecIndex, int frameTypeIndex, bool skip);
    int AudioStep(const uint8_t* data, uint32_t length, int formatIndex, uint32_t timestamp);

    CPlaybackPipelineBase* pipeline_;
    IStreamParser* parser_;
    Window* fullScreenWindow_;
    Window* videoWindow_;
    std::atomic<int> state_{PLAYER_STOPPED};
    CWaveOutRenderer* audioRenderer_ = nullptr;
    IVideoRenderer* videoRenderer_ = nullptr;
    std::atomic<uint32_t> writeCount_{0};
    std::atomic<uint32_t> readCount_{0};
    std::atomic<bool> endOfData_{false};
    std::atomic<bool> paused_{false};
    uint32_t videoFrameCount_ = 0;
    uint32_t frameBytes_ = 0;
    CFlvVideoDecoder* videoDecoder_ = nullptr;
    CMp3Decoder* audioDecoder_ = nullptr;
    SampleMessage* messageHead_ = nullptr;
    SampleMessage* messageTail_ = nullptr;
    uint32_t messageCount_ = 0;
    ScaleTable scaleTable_;
    Event finishedEvent_{Event::ManualReset};
    std::atomic<int> endMarker_{0};
    std::mutex lock_;
    std::thread playbackThread_;
};

// Engine-wide values shared with the UI.
extern std::atomic<float> g_volumePercent;       // 100 starting, 50 after lowering, 333 idle
extern std::atomic<bool> g_reopenAudioOnResume;  // set by the main window
