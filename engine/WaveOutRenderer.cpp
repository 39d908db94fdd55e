#include "engine/WaveOutRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/PlaybackStats.h"
#include "stream/PipelineInterfaces.h"

namespace {
// Copies are made in steps of this size, so that blocks of slightly different lengths (MP3 frames
// resampled) fit each other's memory.
constexpr uint32_t kCopyGranule = 2048;
}  // namespace

// The header the device sees, and what the pool needs to reuse it.
struct CWaveOutRenderer::PooledBlock {
    WaveBlock wave;  // first: the device hands this address back
    uint32_t capacity = 0;
    PooledBlock* nextFree = nullptr;
};

void CWaveOutRenderer::SetOwner(AudioBlockOwner* owner) {
    std::lock_guard lock(ownerLock_);
    owner_ = owner;
}

void CWaveOutRenderer::ReportBlockDone(uint32_t timestamp) {
    std::lock_guard lock(ownerLock_);
    if (owner_) owner_->OnAudioBlockDone(timestamp);
}

bool CWaveOutRenderer::EnsureDevice() {
    if (!device_) device_ = CreateWaveOutDevice();
    return device_ != nullptr;
}

int CWaveOutRenderer::Open(int bitsPerSample, int sampleRate, int channels) {
    bitsPerSample_.store(bitsPerSample);
    sampleRate_.store(sampleRate);
    channels_.store(channels);
    if (!EnsureDevice()) return ERR_AUDIO_DEVICE;
    WaveFormat format;
    format.bitsPerSample = bitsPerSample;
    format.channels = channels;
    format.sampleRate = sampleRate;
    return device_->Open(format, &CWaveOutRenderer::OnBlockDone, this) == 0 ? 0 : ERR_AUDIO_DEVICE;
}

int CWaveOutRenderer::Reopen() {
    Close();
    return Open(bitsPerSample_.load(), sampleRate_.load(), channels_.load());
}

CWaveOutRenderer::PooledBlock* CWaveOutRenderer::TakeBlock(uint32_t bytes) {
    {
        std::lock_guard lock(poolLock_);
        for (PooledBlock** link = &pool_; *link; link = &(*link)->nextFree) {
            if ((*link)->capacity <= bytes) continue;
            PooledBlock* block = *link;
            *link = block->nextFree;
            return block;
        }
    }
    // At least one byte more than the block, so an empty block still owns memory.
    const uint64_t capacity = (uint64_t{bytes} / kCopyGranule + 1) * kCopyGranule;
    void* header = QZ_TRACKED_ALLOC(sizeof(PooledBlock));
    void* copy = QZ_TRACKED_ALLOC(capacity);
    if (!header || !copy) {
        TrackedDelete(header);
        TrackedDelete(copy);
        return nullptr;
    }
    auto* block = new (header) PooledBlock;
    block->wave.data = copy;
    block->capacity = static_cast<uint32_t>(capacity);
    return block;
}

void CWaveOutRenderer::FreeBlock(PooledBlock* block) {
    TrackedDelete(const_cast<void*>(block->wave.data));
    block->~PooledBlock();
    TrackedDelete(block);
}

void CWaveOutRenderer::ReleasePool() {
    PooledBlock* block;
    {
        std::lock_guard lock(poolLock_);
        block = pool_;
        pool_ = nullptr;
    }
    while (block) {
        PooledBlock* next = block->nextFree;
        FreeBlock(block);
        block = next;
    }
}

uint32_t CWaveOutRenderer::SampleFrames(uint32_t bytes) const {
    const int channels = channels_.load() > 1 ? channels_.load() : 1;
    return bytes / 2 / static_cast<uint32_t>(channels);
}

int CWaveOutRenderer::Write(const int16_t* pcm, uint32_t bytes, uint32_t timestamp) {
    if (!device_) return ERR_AUDIO_DEVICE;
    PooledBlock* block = TakeBlock(bytes);
    if (!block) return ERR_OUT_OF_MEMORY;
    if (bytes) std::memcpy(const_cast<void*>(block->wave.data), pcm, bytes);
    block->wave.bytes = bytes;
    block->wave.userWord = timestamp;
    // Counted before the device sees it, so a completion is never counted ahead of its block.
    if (stats_) {
        stats_->audioBlocks.fetch_add(1);
        stats_->audioSamples.fetch_add(SampleFrames(bytes));
    }
    if (device_->Write(&block->wave) != 0) {
        if (stats_) {
            stats_->audioBlocks.fetch_sub(1);
            stats_->audioSamples.fetch_sub(SampleFrames(bytes));
        }
        FreeBlock(block);
        return ERR_AUDIO_DEVICE;
    }
    return 0;
}

void CWaveOutRenderer::OnBlockDone(void* instance, WaveBlock* wave) {
    auto* self = static_cast<CWaveOutRenderer*>(instance);
    self->ReportBlockDone(wave->userWord);
    if (self->stats_) self->stats_->audioBlocksDone.fetch_add(1);
    auto* block = reinterpret_cast<PooledBlock*>(wave);
    std::lock_guard lock(self->poolLock_);
    block->nextFree = self->pool_;
    self->pool_ = block;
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

uint32_t CWaveOutRenderer::LatencyMs() const { return device_ ? device_->LatencyMs() : 0; }

int CWaveOutRenderer::Close() {
    const int result = device_ ? device_->Close() : 0;
    // Every block has been reported: none is in the device any more.
    ReleasePool();
    return result;
}

CWaveOutRenderer::~CWaveOutRenderer() {
    // Reports whatever is still queued, so no block outlives the renderer.
    if (device_) device_->Close();
    ReleasePool();
}
