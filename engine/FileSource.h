// The byte source for local files. The file is mapped read-only for the source's life, so that the
// packets queued by the player (pointers into delivered data) stay valid until the source is
// closed; the parser's read buffer is not used.
//
// Open leaves the stream state a finished download leaves (length = file size, parser position 0,
// download finished, stop flag clear). Only regular files are accepted; of a file of 4 GiB or more
// only the first 4 GiB − 1 bytes are played (the stream positions are 32-bit).
#pragma once

#include "engine/MemorySource.h"

class CFileSource : public CMemorySource {
  public:
    CFileSource() = default;
    ~CFileSource() override;

    // 0 on success, 1 when the file cannot be opened (or mapped). Closes a file opened before.
    int Open(const char* path) override;
    // Unmaps the file; packets taken from it become invalid.
    void Close() override;

  private:
    void* mapping_ = nullptr;
    std::size_t mappedBytes_ = 0;
};
