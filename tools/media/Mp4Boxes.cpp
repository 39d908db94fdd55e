#include "tools/media/Mp4Boxes.h"

#include <cstring>

namespace {

struct Span {
    const uint8_t* data;
    size_t size;
};

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The payload of the first box named `type` among the boxes that fill `span`.
std::optional<Span> FindBox(Span span, const char* type) {
    size_t pos = 0;
    while (pos + 8 <= span.size) {
        uint64_t size = Be32(span.data + pos);
        size_t header = 8;
        if (size == 1) {
            if (pos + 16 > span.size) return std::nullopt;
            size = uint64_t(Be32(span.data + pos + 8)) << 32 | Be32(span.data + pos + 12);
            header = 16;
        } else if (size == 0) {
            size = span.size - pos;
        }
        if (size < header || size > span.size - pos) return std::nullopt;
        if (std::memcmp(span.data + pos + 4, type, 4) == 0)
            return Span{span.data + pos + header, size_t(size) - header};
        pos += size_t(size);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> SampleEntryChildBox(const std::vector<uint8_t>& file,
                                                        const std::string& entry,
                                                        const std::string& child) {
    if (entry.size() != 4 || child.size() != 4) return std::nullopt;
    const std::optional<Span> moov = FindBox({file.data(), file.size()}, "moov");
    if (!moov) return std::nullopt;
    // Every track is looked at, since the wanted sample entry may be in any of them.
    size_t pos = 0;
    while (pos + 8 <= moov->size) {
        const std::optional<Span> trak = FindBox({moov->data + pos, moov->size - pos}, "trak");
        if (!trak) break;
        pos = size_t(trak->data + trak->size - moov->data);
        std::optional<Span> box = FindBox(*trak, "mdia");
        for (const char* name : {"minf", "stbl", "stsd"})
            if (box) box = FindBox(*box, name);
        // stsd: version and flags, entry count, then the entries.
        if (!box || box->size < 8) continue;
        const std::optional<Span> sampleEntry =
            FindBox({box->data + 8, box->size - 8}, entry.c_str());
        // A visual sample entry has 78 bytes of fields before its child boxes.
        if (!sampleEntry || sampleEntry->size < 78) continue;
        const std::optional<Span> found =
            FindBox({sampleEntry->data + 78, sampleEntry->size - 78}, child.c_str());
        if (found) return std::vector<uint8_t>(found->data, found->data + found->size);
    }
    return std::nullopt;
}
