#include "engine/WaveOutRenderer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "engine/PlaybackStats.h"
#include "stream/PipelineInterfaces.h"

namespace {
std::atomic<AudioDoneHandler> g_audioDoneHandler{nullptr};
}  // namespace

void SetAudioDoneHandler(AudioDoneHandler handler) { g_audioDoneHandler.store(handler); }

bool CWaveOutRenderer::EnsureDevice() {
    if (!device_) device_ = CreateWaveOutDevice();
    return device_ != nullptr;
}

int CWaveOutRenderer::Open(int bitsPerSample, int sampleRate) {
    if (!EnsureDevice()) return ERR_AUDIO_DEVICE;
    WaveFormat format;
    format.bitsPerSample = bitsPerSample;
    format.channels = 1;
    format.sampleRate = sampleRate;
    return device_->Open(format, &CWaveOutRenderer::OnBlockDone, this) == 0 ? 0 : ERR_AUDIO_DEVICE;
}

int CWaveOutRenderer::Write(const int16_t* pcm, uint32_t bytes, uint32_t timestamp) {
    if (!device_) return ERR_AUDIO_DEVICE;
    void* headerMemory = QZ_TRACKED_ALLOC(sizeof(WaveBlock));
    // One byte more than the block, so an empty block still owns memory.
    auto* copy = static_cast<uint8_t*>(QZ_TRACKED_ALLOC(size_t{bytes} + 1));
    if (!headerMemory || !copy) {
        TrackedDelete(headerMemory);
        TrackedDelete(copy);
        return ERR_OUT_OF_MEMORY;
    }
    if (bytes) std::memcpy(copy, pcm, bytes);
    auto* block = new (headerMemory) WaveBlock;
    block->data = copy;
    block->bytes = bytes;
    block->userWord = timestamp;
    // Counted before the device sees it, so a completion is never counted ahead of its block.
    g_playbackStats.audioBlocks.fetch_add(1);
    g_playbackStats.audioSamples.fetch_add(bytes / 2);
    if (device_->Write(block) != 0) {
        g_playbackStats.audioBlocks.fetch_sub(1);
        g_playbackStats.audioSamples.fetch_sub(bytes / 2);
        TrackedDelete(copy);
        TrackedDelete(headerMemory);
        return ERR_AUDIO_DEVICE;
    }
    return 0;
}

void CWaveOutRenderer::OnBlockDone(void* /*instance*/, WaveBlock* block) {
    const uint32_t timestamp = block->userWord;
    if (AudioDoneHandler handler = g_audioDoneHandler.load()) handler(timestamp);
    g_playbackStats.audioBlocksDone.fetch_add(1);
    TrackedDelete(const_cast<void*>(block->data));
    TrackedDelete(block);
}

int CWaveOutRenderer::ChangeVolume(bool up, int stepPercent) {
    if (!EnsureDevice()) return 0;
    const uint32_t volume = device_->GetVolume();
    const auto move = [&](uint32_t level) {
        int percent = static_cast<int>(level * 100 / 65535);
        percent = std::clamp(up ? percent + stepPercent : percent - stepPercent, 0, 100);
        return std::pair<int, uint32_t>(percent, static_cast<uint32_t>(percent) * 65535 / 100);
    };
    const auto [leftPercent, left] = move(volume & 0xFFFF);
    const auto right = move(volume >> 16).second;
    device_->SetVolume(left | (right << 16));
    return leftPercent;
}

int CWaveOutRenderer::Close() { return device_ ? device_->Close() : 0; }

CWaveOutRenderer::~CWaveOutRenderer() {
    // Reports whatever is still queued, so no block outlives the renderer.
    if (device_) device_->Close();
}
