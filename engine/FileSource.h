// The byte source for local files. The file is mapped read-only for the source's life, so that the
// packets queued by the player (pointers into delivered data) stay valid until consumed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/PipelineInterfaces.h"
#include "shell/crtdbg.h"

class CFileSource : public IMediaSource, public TrackedObject {
public:
    CFileSource() = default;
    ~CFileSource();

    // 0 on success, 1 when the file cannot be opened. Leaves the stream state of a finished download.
    int Open(const char* path) override;
    void Close() override;
    int Read(int part, uint8_t* buffer, uint32_t size, void* context) override;
    void Skip(uint32_t n) override;

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};
