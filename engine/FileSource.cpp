#include "engine/FileSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stream/StreamBuffer.h"

CFileSource::~CFileSource() { Close(); }

int CFileSource::Open(const char* path) {
    Close();
    if (!path) return 1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return 1;
    }
    std::size_t bytes = static_cast<std::size_t>(info.st_size);
    if (bytes > UINT32_MAX) bytes = UINT32_MAX;
    if (bytes > 0) {
        void* mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED) {
            ::close(fd);
            return 1;
        }
        mapping_ = mapping;
        mappedBytes_ = bytes;
    }
    // The mapping keeps the file's pages; the descriptor is no longer needed.
    ::close(fd);
    SetData(static_cast<const uint8_t*>(mapping_), mappedBytes_);
    return CMemorySource::Open(path);
}

void CFileSource::Close() {
    CMemorySource::Close();
    if (mapping_) munmap(mapping_, mappedBytes_);
    mapping_ = nullptr;
    mappedBytes_ = 0;
}
