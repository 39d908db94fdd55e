// A stand-in for the demultiplexer and the player over a network source: it pulls blocks of varying
// sizes through the source's Read, checks each against the expected stream, keeps them queued like
// packets and "consumes" them later (setting consumedPos to the block, then checking its bytes
// again), so that a writer overwriting queued data is caught. Runs on the calling (playback)
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "stream/PipelineInterfaces.h"

class StreamSession;

class RingConsumer : public IStreamParser {
  public:
    struct Options {
        uint32_t maxBlock = 20000;        // largest block asked for (a tag body)
        size_t maxQueued = 40;            // blocks kept queued before consuming the oldest
        uint32_t maxQueuedBytes = 30000;  // and at most this many bytes
        int consumeSleepMs = 0;           // pause per consumed block (a slow player)
        uint32_t seed = 1;
    };

    // Reads the stream of `session` (its parser position and consumedPos).
    RingConsumer(StreamSession& session, const std::vector<uint8_t>& expected, Options options);

    // Reads until the source delivers a short block. Returns the bytes delivered.
    uint64_t Run(IMediaSource* source);

    uint64_t Delivered() const { return offset_; }
    // Blocks whose bytes differed from the stream when delivered or when consumed.
    int Mismatches() const { return mismatches_; }
    int Reads() const { return reads_; }

    void ReceiveData(int part, const uint8_t* data, uint32_t got, uint32_t wanted,
                     void* context) override;
    void SourceFailed(int, int) override {}
    int ReadFileHeader() override { return 0; }
    int ReadNextTag() override { return 0; }

  private:
    struct Block {
        const uint8_t* data;
        uint32_t size;
        uint64_t offset;
    };
    void ConsumeOldest();
    bool Matches(const Block& block) const;
    uint32_t NextSize();

    StreamSession& session_;
    const std::vector<uint8_t>& expected_;
    Options options_;
    uint32_t random_;
    uint64_t offset_ = 0;
    uint32_t queuedBytes_ = 0;
    std::deque<Block> queue_;
    bool ended_ = false;
    bool head_ = true;
    int mismatches_ = 0;
    int reads_ = 0;
};
