/*
 * Reads a media source in alternating head and body sizes and keeps each delivered block queued by
 * its pointer, not a copy. ReceiveData checks a block against the expected bytes, advances the
 * offset and the session's parser position, and queues it. Before each Read, Run consumes the
 * oldest blocks to keep the count and byte caps. ConsumeOldest marks a block consumed in the
 * session and checks it again, so bytes changed while queued count as mismatches.
 */
#include "support/RingConsumer.h"

#include <cstring>

#include "platform/Tick.h"
#include "stream/StreamSession.h"

RingConsumer::RingConsumer(StreamSession& session, const std::vector<uint8_t>& expected,
                           Options options)
    : session_(session),
      expected_(expected),
      options_(options),
      random_(options.seed ? options.seed : 1) {}

uint32_t RingConsumer::NextSize() {
    // Tag heads of 15 bytes alternate with bodies of any size, as the demultiplexer asks.
    head_ = !head_;
    // head_ starts true, so the first call returns the head size; head_ is true after a body size
    // is chosen, which Run maps to PART_TAG_BODY.
    if (!head_) return FLV_TAG_HEAD_SIZE;
    random_ = random_ * 1664525u + 1013904223u;
    return 1 + (random_ >> 8) % options_.maxBlock;
}

uint64_t RingConsumer::Run(IMediaSource* source) {
    source->sink = this;
    while (!ended_) {
        const uint32_t size = NextSize();
        // With an empty queue the read goes ahead even when size alone exceeds maxQueuedBytes.
        while (!queue_.empty() && (queue_.size() >= options_.maxQueued ||
                                   queuedBytes_ + size > options_.maxQueuedBytes))
            ConsumeOldest();
        ++reads_;
        source->Read(head_ ? PART_TAG_BODY : PART_TAG_HEAD, nullptr, size, nullptr);
    }
    while (!queue_.empty()) ConsumeOldest();
    return offset_;
}

void RingConsumer::ReceiveData(int, const uint8_t* data, uint32_t got, uint32_t wanted, void*) {
    // A short or empty delivery ends Run's loop unchecked and unqueued.
    if (got != wanted || got == 0) {
        ended_ = true;
        return;
    }
    const Block block{data, got, offset_};
    if (!Matches(block)) ++mismatches_;
    offset_ += got;
    session_.buffer.parserPosition.fetch_add(got);
    queue_.push_back(block);
    queuedBytes_ += got;
}

void RingConsumer::ConsumeOldest() {
    const Block block = queue_.front();
    queue_.pop_front();
    queuedBytes_ -= block.size;
    session_.SetConsumedPos(block.data);
    if (options_.consumeSleepMs > 0) SleepMs(options_.consumeSleepMs);
    if (!Matches(block)) ++mismatches_;
}

bool RingConsumer::Matches(const Block& block) const {
    if (block.offset + block.size > expected_.size()) return false;
    return std::memcmp(block.data, expected_.data() + block.offset, block.size) == 0;
}
