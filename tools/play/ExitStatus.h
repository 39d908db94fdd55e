// How qelozy-play ends: one exit status per kind of failure, and the sentence that tells the user
// what failed (the words of the pipeline's error table, the code after them).
#pragma once

#include <string>

enum PlayExit : int {
    PLAY_EXIT_OK = 0,                   // played to its end, or the user quit
    PLAY_EXIT_CANNOT_OPEN = 1,          // a local file that is missing, unreadable or no file
    PLAY_EXIT_CANNOT_PLAY = 2,          // the video failed while it played (codec, size, memory)
    PLAY_EXIT_NOT_FLV = 3,              // not an FLV file, or an FLV version not known here
    PLAY_EXIT_NETWORK = 4,              // the server could not be reached or refused the video
    PLAY_EXIT_UNSUPPORTED_ADDRESS = 5,  // a scheme no source plays (ftp://, ...)
    PLAY_EXIT_USAGE = 64,
    PLAY_EXIT_INTERRUPTED = 130,  // SIGINT, as shells report it
    PLAY_EXIT_TERMINATED = 143,   // SIGTERM
};

// The status for a failure with this pipeline code (0: PLAY_EXIT_OK).
PlayExit ExitForError(int code);
// The status after a stop by this signal: 128 + the signal's number.
PlayExit ExitForSignal(int signal);

// What is known about a failure beyond its code.
struct FailureDetail {
    int answerStatus = 0;    // the server's HTTP status, 0 when none came
    std::string cause;       // why a local file could not be opened ("No such file or directory")
    std::string engineText;  // the player's own words (the codec that failed), may be empty
};

// One line without the program's name or a newline, e.g. "x.flv: not an FLV file (code 3)",
// "cannot open x.flv: No such file or directory (code 1)" or
// "http://h/v.flv: the server answered 404 (code 36)".
std::string FailureSentence(const std::string& location, int code, const FailureDetail& detail);

// Why the local file at `path` cannot be played as a file: the system's words for the failure to
// open it, or "not a regular file"; empty when it opens as a regular file.
std::string LocalOpenCause(const std::string& path);
