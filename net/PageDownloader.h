// Fetches small resources from the service (pages, the server list, the tuning file, images, the
// stream location) into memory or into the images folder, over the HTTP client or the socket
// transport as USE_TCP_BASED says. Blocks the calling thread for the whole download.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stream/TuningConfig.h"

class Connectivity;

// The HTTP-client transport's block: a body is cut at one byte less (66,559 bytes).
constexpr uint32_t PAGE_BLOCK_BYTES = 66560;
// What the socket transport reads when the server announced no length.
constexpr uint32_t PAGE_UNANNOUNCED_BYTES = 65536;
// Announced lengths above this are read only up to it: a page never needs more, and a server's
// number must not decide how much memory is taken.
constexpr uint32_t PAGE_MAX_ANNOUNCED_BYTES = 64u << 20;

// The data connection every download asks for first, with its address (null: none; the downloads
// just go ahead). The application installs its process's one instance at start and keeps it for
// the process's life.
void SetConnectivity(Connectivity* connectivity);

// Failed page downloads on the HTTP-client transport; the index of the current server. Only grows.
uint32_t FailedDownloads();
// Counts one more failure: later requests go to the next server.
void CountFailedDownload();
void SetFailedDownloadsForTesting(uint32_t count);

// Why a download brought no body back, so that callers can tell the user the right thing: a
// service that cannot be reached is not a service that answered "nothing".
enum class DownloadFailure {
    None,         // a body came back
    Unreachable,  // no answer: name lookup or connect failed, the connection broke or timed out
    NoContent,    // the server answered, but with a status other than 200 or an empty body
    Unusable,     // nothing was asked: the address has no path, or the client could not be set up
};

struct MemoryDownload {
    std::optional<std::string> body;  // exactly what DownloadToMemory returns
    DownloadFailure failure = DownloadFailure::None;
};

// The body, every byte as received (zero bytes included); nothing on failure. A failure on the
// HTTP-client transport (no status 200, an empty body, or any failure after the client was set up)
// moves the program to the next server. The socket transport returns any body, an empty one too.
std::optional<std::string> DownloadToMemory(const Tuning& tuning, const char* address);
// DownloadToMemory, with the reason when the body is missing.
MemoryDownload DownloadToMemoryExplained(const Tuning& tuning, const char* address);
// The same without counting a failure against the current server (for the server list's own index
// downloads, which must not skip servers of the list they are about to fill).
std::optional<std::string> DownloadToMemoryUncounted(const Tuning& tuning, const char* address);
// Downloads into the images folder under `name` (a plain file name), replacing any file there.
// 0, or -1 when the download or the file fails.
int DownloadToFile(const Tuning& tuning, const char* address, const char* name);
