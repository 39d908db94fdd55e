// The FLV demultiplexer over arbitrary bytes, pulled as the player pulls it: every packet must lie
// inside the delivered data, the pull loop must end, and nothing tracked may leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/crtdbg.h"
#include "engine/FlvParser.h"
#include "engine/MemorySource.h"
#include "engine/PacketRing.h"
#include "stream/StreamSession.h"

namespace {

class CheckingSink : public IParserSink {
  public:
    CheckingSink(const uint8_t* begin, const uint8_t* end) : begin_(begin), end_(end) {}

    void OnFileHeader(const char*, int) override {}
    int QueueVideoMessage(const uint8_t*, uint32_t) override { return 0; }
    int QueueAudioMessage(const uint8_t*, uint32_t) override { return 0; }
    void OnError(int, int) override { finished = true; }
    void OnEndOfData() override { finished = true; }
    int DecodeVideoNow(const uint8_t*, uint32_t, int, int) override { return 0; }
    int DecodeAudioNow(const uint8_t*, uint32_t, int, uint32_t) override { return 0; }
    int AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) override {
        if (data < begin_ || data > end_ || length > uint32_t(end_ - data)) std::abort();
        if (info.kind != PACKET_AUDIO && info.kind != PACKET_VIDEO) std::abort();
        const bool audio = info.kind == PACKET_AUDIO;
        if (info.codec > (audio ? int{AUDIO_MP3_8K} : int{VIDEO_VP9})) std::abort();
        if (info.frameTypeIndex > (audio ? 0 : int{FRAME_GENERATED_KEY})) std::abort();
        if (info.role > ROLE_END_OF_SEQUENCE) std::abort();
        // Composition offsets are signed 24-bit; the classic codecs and audio have none.
        if (info.compositionOffset < -0x800000 || info.compositionOffset > 0x7FFFFF) std::abort();
        if (info.compositionOffset != 0 &&
            (audio || (info.codec != VIDEO_AVC && info.codec != VIDEO_HEVC)))
            std::abort();
        // Touch the payload as a decoder would, so that a bad range shows under the sanitizer.
        for (uint32_t i = 0; i < length; ++i) checksum += data[i];
        ++packets;
        return 0;
    }

    bool finished = false;
    uint32_t packets = 0;
    uint32_t checksum = 0;

  private:
    const uint8_t* begin_;
    const uint8_t* end_;
};

void Pull(const std::vector<uint8_t>& bytes, uint32_t announcedExtra) {
    StreamSession session{Tuning{}};
    CMemorySource source(session, bytes.data(), bytes.size());
    source.Open(nullptr);
    // A network stream may announce more than it delivers; then a short block ends it.
    session.buffer.streamLength = bytes.size() + announcedExtra;
    CFlvParser parser(&source, session);
    if (!parser.IsValid()) return;
    CheckingSink sink(bytes.data(), bytes.data() + bytes.size());
    parser.sink = &sink;
    source.sink = &parser;
    parser.ReadFileHeader();
    // Every pull consumes at least one 15-byte head or ends the stream.
    const size_t bound = bytes.size() / FLV_TAG_HEAD_SIZE + 2;
    size_t pulls = 0;
    while (!sink.finished) {
        if (++pulls > bound) std::abort();
        parser.ReadNextTag();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t trackedBefore = TrackedBlockCount();
    const std::vector<uint8_t> bytes(data, data + size);  // exact size: reads past it are caught
    Pull(bytes, 0);
    Pull(bytes, 4096);
    if (TrackedBlockCount() != trackedBefore) std::abort();
    return 0;
}
