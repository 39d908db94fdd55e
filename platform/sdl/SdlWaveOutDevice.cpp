// SDL2 audio back-end of the wave-out device. SDL pulls samples from its own audio thread through
// AudioCallback; blocks are handed over in order and reported done from that thread once their last
// byte was copied into SDL's buffer.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/WaveOutDevice.h"

namespace {

constexpr Uint16 kDeviceBufferSamples = 512;

// SDL's audio subsystem is shared by every device of the process; its set-up, the driver choice and
// device open/close are serialised here. The subsystem stays up while any device is open; a device
// that wants another driver while one is up is refused.
std::mutex g_sdlLock;
int g_openDevices = 0;
std::string g_driverKey;  // output the running subsystem was started for; empty when it is down

// The wave-out volume is the device's, shared by every block and device of the process; the
// fallback to the dummy driver is told once per process.
std::atomic<uint32_t> g_volume{0xFFFFFFFFu};
std::atomic<bool> g_fallbackReported{false};

enum class Driver { Default, Dummy, Disk };

std::string DriverKey(Driver driver, const AudioOutputConfig& config) {
    switch (driver) {
        case Driver::Default:
            return "default";
        case Driver::Dummy:
            return "dummy";
        case Driver::Disk:
            return "disk:" + config.diskFile + ":" + std::to_string(config.diskDelayMs);
    }
    return {};
}

// Brings the subsystem up for `driver`; caller holds g_sdlLock. Only the audio part of SDL is
// started: SDL's general start-up would also connect to the session bus, and without one it would
// launch a bus daemon for nothing.
bool StartSubsystem(Driver driver, const AudioOutputConfig& config) {
    const std::string key = DriverKey(driver, config);
    if (!g_driverKey.empty()) return g_driverKey == key;
    const char* name = nullptr;  // the default: SDL_AUDIODRIVER from the environment still counts
    switch (driver) {
        case Driver::Default:
            break;
        case Driver::Dummy:
            name = "dummy";
            break;
        case Driver::Disk:
            name = "disk";
            // The disk driver reads these from the environment when the device opens.
            setenv("SDL_DISKAUDIOFILE", config.diskFile.c_str(), 1);
            if (config.diskDelayMs >= 0)
                setenv("SDL_DISKAUDIODELAY", std::to_string(config.diskDelayMs).c_str(), 1);
            else
                unsetenv("SDL_DISKAUDIODELAY");
            break;
    }
    if (SDL_AudioInit(name) != 0) return false;
    g_driverKey = key;
    return true;
}

void StopSubsystemIfIdle() {
    if (g_openDevices == 0 && !g_driverKey.empty()) {
        SDL_AudioQuit();
        g_driverKey.clear();
    }
}

class SdlWaveOutDevice final : public WaveOutDevice {
  public:
    ~SdlWaveOutDevice() override { Close(); }

    int Open(const WaveFormat& format, DoneCallback callback, void* instance) override {
        Close();
        SDL_AudioSpec want{};
        want.freq = format.sampleRate;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = kDeviceBufferSamples;
        want.callback = &SdlWaveOutDevice::AudioCallback;
        want.userdata = this;
        if (format.bitsPerSample == 16)
            want.format = AUDIO_S16SYS;
        else if (format.bitsPerSample == 8)
            want.format = AUDIO_U8;
        else
            return 1;
        if ((format.channels != 1 && format.channels != 2) || format.sampleRate <= 0) return 1;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            callback_ = callback;
            instance_ = instance;
            format_ = format;
        }

        const AudioOutputConfig config = GetAudioOutputConfig();
        std::lock_guard<std::mutex> sdlGuard(g_sdlLock);
        SDL_AudioDeviceID id = 0;
        SDL_AudioSpec obtained = want;
        switch (config.mode) {
            case AudioOutputConfig::Device:
                id = OpenWith(Driver::Default, config, want, &obtained);
                if (!id) {
                    const std::string why = SDL_GetError();
                    id = OpenWith(Driver::Dummy, config, want, &obtained);
                    if (id && !g_fallbackReported.exchange(true))
                        std::fprintf(
                            stderr,
                            "QeloZy: no audio device (%s); sound goes to the silent output\n",
                            why.c_str());
                }
                break;
            case AudioOutputConfig::Dummy:
                id = OpenWith(Driver::Dummy, config, want, &obtained);
                break;
            case AudioOutputConfig::Disk:
                id = OpenWith(Driver::Disk, config, want, &obtained);
                break;
        }
        if (!id) return 1;
        // SDL_AUDIODRIVER may name the file or silent driver behind the default choice.
        const char* driver = SDL_GetCurrentAudioDriver();
        const bool soundServer =
            driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
        latencyMs_.store(LatencyOf(soundServer, obtained));
        ++g_openDevices;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            deviceId_ = id;
        }
        SDL_PauseAudioDevice(id, 0);
        return 0;
    }

    int Write(WaveBlock* block) override {
        if (!block) return 1;
        std::lock_guard<std::mutex> guard(mutex_);
        if (!deviceId_) return 1;
        block->next = nullptr;
        block->played = 0;
        (tail_ ? tail_->next : head_) = block;
        tail_ = block;
        return 0;
    }

    int Close() override {
        SDL_AudioDeviceID id;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            id = deviceId_;
            deviceId_ = 0;  // Write refuses from here on
        }
        if (!id) return 1;
        {
            // Waits for SDL's audio thread, which may be reporting blocks right now: mutex_ is
            // free.
            std::lock_guard<std::mutex> sdlGuard(g_sdlLock);
            SDL_CloseAudioDevice(id);
            --g_openDevices;
            StopSubsystemIfIdle();
        }
        WaveBlock* unplayed;
        DoneCallback callback;
        void* instance;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            unplayed = head_;
            head_ = tail_ = nullptr;
            callback = callback_;
            instance = instance_;
        }
        Report(unplayed, callback, instance);
        return 0;
    }

    uint32_t GetVolume() override { return g_volume.load(); }
    void SetVolume(uint32_t volume) override { g_volume.store(volume); }
    uint32_t LatencyMs() const override { return latencyMs_.load(); }

  private:
    static SDL_AudioDeviceID OpenWith(Driver driver, const AudioOutputConfig& config,
                                      const SDL_AudioSpec& want, SDL_AudioSpec* have) {
        if (!StartSubsystem(driver, config)) {
            StopSubsystemIfIdle();
            return 0;
        }
        // No allowed changes: SDL converts to whatever the hardware needs, we always deliver
        // `want`.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
        if (!id) StopSubsystemIfIdle();
        return id;
    }

    // A block is reported from the callback that copies its last byte into a device buffer; on
    // average that byte lies half way into the buffer. The disk and silent drivers hand the buffer
    // on as soon as it is filled; a sound server plays out the buffer before it first.
    static uint32_t LatencyOf(bool soundServer, const SDL_AudioSpec& have) {
        if (have.freq <= 0) return 0;
        const uint32_t bufferMs =
            static_cast<uint32_t>(uint64_t{have.samples} * 1000 / static_cast<uint32_t>(have.freq));
        return soundServer ? bufferMs + bufferMs / 2 : bufferMs / 2;
    }

    static void Report(WaveBlock* block, DoneCallback callback, void* instance) {
        while (block) {
            WaveBlock* next = block->next;  // the callback may free the block
            if (callback) callback(instance, block);
            block = next;
        }
    }

    static void AudioCallback(void* userdata, Uint8* stream, int len) {
        static_cast<SdlWaveOutDevice*>(userdata)->Fill(stream, static_cast<uint32_t>(len));
    }

    void Fill(Uint8* stream, uint32_t len) {
        WaveBlock* doneHead = nullptr;
        WaveBlock* doneTail = nullptr;
        DoneCallback callback;
        void* instance;
        WaveFormat format;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            callback = callback_;
            instance = instance_;
            format = format_;
            uint32_t pos = 0;
            while (head_ && (pos < len || head_->played == head_->bytes)) {
                WaveBlock* block = head_;
                const uint32_t n = std::min(block->bytes - block->played, len - pos);
                if (n)
                    std::memcpy(stream + pos,
                                static_cast<const uint8_t*>(block->data) + block->played, n);
                block->played += n;
                pos += n;
                if (block->played < block->bytes) break;
                head_ = block->next;
                if (!head_) tail_ = nullptr;
                block->next = nullptr;
                (doneTail ? doneTail->next : doneHead) = block;
                doneTail = block;
            }
            std::memset(stream + pos, format.bitsPerSample == 8 ? 0x80 : 0, len - pos);
        }
        ApplyVolume(stream, len, format);
        Report(doneHead, callback, instance);
    }

    static void ApplyVolume(Uint8* stream, uint32_t len, const WaveFormat& format) {
        const uint32_t volume = g_volume.load();
        const uint32_t levels[2] = {volume & 0xFFFFu, volume >> 16};
        const uint32_t channels = static_cast<uint32_t>(format.channels);
        if (levels[0] == 0xFFFF && (channels == 1 || levels[1] == 0xFFFF)) return;
        if (format.bitsPerSample == 16) {
            const uint32_t count = len / 2;
            for (uint32_t k = 0; k < count; ++k) {
                int16_t sample;
                std::memcpy(&sample, stream + 2 * k, 2);
                sample =
                    static_cast<int16_t>(int32_t{sample} * int32_t(levels[k % channels]) / 0xFFFF);
                std::memcpy(stream + 2 * k, &sample, 2);
            }
        } else {
            for (uint32_t k = 0; k < len; ++k) {
                const int32_t centred = int32_t{stream[k]} - 0x80;
                stream[k] =
                    static_cast<Uint8>(centred * int32_t(levels[k % channels]) / 0xFFFF + 0x80);
            }
        }
    }

    std::atomic<uint32_t> latencyMs_{0};
    std::mutex mutex_;  // guards everything below; never held while calling out
    SDL_AudioDeviceID deviceId_ = 0;
    DoneCallback callback_ = nullptr;
    void* instance_ = nullptr;
    WaveFormat format_;
    WaveBlock* head_ = nullptr;
    WaveBlock* tail_ = nullptr;
};

}  // namespace

std::unique_ptr<WaveOutDevice> CreateWaveOutDevice() {
    return std::make_unique<SdlWaveOutDevice>();
}
