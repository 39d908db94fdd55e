// The media tools' readers of files: the strict FLV tag walk and the MP4 box walk that finds a
// configuration record. Both take whatever file they are given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/media/FlvTagWalk.h"
#include "tools/media/Mp4Boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const FlvWalk walk = WalkFlv(bytes);
    size_t payload = 0;
    for (const WalkedTag& tag : walk.tags)
        payload += tag.video.payload.size() + tag.audio.payload.size();
    for (const char* entry : {"hvc1", "av01", "vp09"}) {
        const char* box = entry[0] == 'h' ? "hvcC" : entry[0] == 'a' ? "av1C" : "vpcC";
        if (auto found = SampleEntryChildBox(bytes, entry, box)) payload += found->size();
    }
    // The tags' payloads are disjoint parts of the input and each box at most all of it.
    if (payload > size * 4) __builtin_trap();
    return 0;
}
