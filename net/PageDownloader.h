// Fetches small resources from the service (pages, the server list, the tuning file, images, the
// stream location) into memory or into the images folder, over the HTTP client or the socket
// transport as USE_TCP_BASED says. Every download uses the tuning values it is given (the
// application's tuning in force). Blocks the calling thread for the whole download.
#pragma once

#include <cstdint>
#include <string>

#include "stream/TuningConfig.h"

// Size of the block of the HTTP-client transport: the body is cut at 66,559 bytes and
// NUL-terminated.
constexpr uint32_t PAGE_BLOCK_BYTES = 66560;
// The socket transport's block when the server announced no length (plus PAGE_SOCKET_SLACK).
constexpr uint32_t PAGE_UNANNOUNCED_BYTES = 65536;
constexpr uint32_t PAGE_SOCKET_SLACK = 1024;
// Announced lengths above this are read only up to it: a page never needs more, and a server's
// number must not decide how much memory is taken.
constexpr uint32_t PAGE_MAX_ANNOUNCED_BYTES = 64u << 20;

// Failed page downloads on the HTTP-client transport; the index of the current server. Only grows.
uint32_t FailedDownloads();
// Counts one more failure: later requests go to the next server.
void CountFailedDownload();
void SetFailedDownloadsForTesting(uint32_t count);

// The body in a malloc'd block owned by the caller (free), NUL-terminated, and its length; null
// with length 0 on failure. A failure on the HTTP-client transport (no status 200, an empty body,
// or any failure after the client was set up) moves the program to the next server.
char* DownloadToMemory(const Tuning& tuning, const char* address, uint32_t* length);
// The same without counting a failure against the current server (for the server list's own index
// downloads, which must not skip servers of the list they are about to fill).
char* DownloadToMemoryUncounted(const Tuning& tuning, const char* address, uint32_t* length);
// Downloads into the images folder under `name` (a plain file name), replacing any file there.
// 0, or -1 when the download or the file fails.
int DownloadToFile(const Tuning& tuning, const char* address, const char* name);
