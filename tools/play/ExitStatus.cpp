/*
 * Maps pipeline error codes and signals to process exit statuses, and builds the user's failure
 * sentence. LocalOpenCause finds the cause for a local file that FailureSentence reports under
 * code 1.
 */
#include "tools/play/ExitStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stream/PlayerError.h"
#include "stream/PlayerErrorText.h"

PlayExit ExitForError(int code) {
    // Code 1 is treated as a local file that could not be opened.
    if (code == 0) return PLAY_EXIT_OK;
    if (code == 1) return PLAY_EXIT_CANNOT_OPEN;
    if (code == ERR_NOT_FLV || code == ERR_FLV_VERSION) return PLAY_EXIT_NOT_FLV;
    // This range relies on the network codes being numbered contiguously from ERR_NET_CONNECT to
    // ERR_NET_URL.
    if (code >= ERR_NET_CONNECT && code <= ERR_NET_URL) return PLAY_EXIT_NETWORK;
    if (code == ERR_NO_SOURCE) return PLAY_EXIT_UNSUPPORTED_ADDRESS;
    return PLAY_EXIT_CANNOT_PLAY;
}

// For example, SIGINT (2) gives 130 and SIGTERM (15) gives 143.
PlayExit ExitForSignal(int signal) { return static_cast<PlayExit>(128 + signal); }

std::string FailureSentence(const std::string& location, int code, const FailureDetail& detail) {
    const std::string tail = " (code " + std::to_string(code) + ")";
    if (code == 1) {
        return "cannot open " + location + ": " +
               (detail.cause.empty() ? PlayerErrorWords(code) : detail.cause) + tail;
    }
    // The server's status is shown only when one came and it is not 200. Otherwise the table's
    // words are used.
    if (code == ERR_NET_RESPONSE && detail.answerStatus != 0 && detail.answerStatus != 200) {
        return location + ": the server answered " + std::to_string(detail.answerStatus) + tail;
    }
    std::string sentence = location + ": " + PlayerErrorWords(code);
    if (!detail.engineText.empty()) sentence += ": " + detail.engineText;
    return sentence + tail;
}

std::string LocalOpenCause(const std::string& path) {
    // The same opening as the file source: without blocking on a FIFO.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0) return std::strerror(errno);
    struct stat info {};
    // A failed fstat leaves `info` zeroed, so the file counts as neither regular nor a folder.
    const bool regular = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    const bool folder = S_ISDIR(info.st_mode);
    ::close(file);
    // A directory reports the system's EISDIR words rather than "not a regular file".
    if (folder) return std::strerror(EISDIR);
    return regular ? std::string() : "not a regular file";
}
