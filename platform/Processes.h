// Processes of this program: starting the executable again with one argument, waiting for a
// process, ending another instance, and the per-user single-instance lock.
//
// Threads: any; WaitForProcess blocks its caller.
#pragma once

#include <string>
#include <vector>

// How a process ended.
struct ProcessExit {
    bool exited = false;  // ended by exit (code valid) rather than by a signal
    int code = 0;         // low 8 bits of the exit status
    int signal = 0;       // the signal that ended it
};

// Starts /proc/self/exe with the single argument `argument` (argv[0] stays the program's name) and
// this process's environment plus `extraEnvironment` ("NAME=value" entries). The process id, or
// -1 when it could not be started.
int SpawnSelf(const char* argument, const std::vector<std::string>& extraEnvironment = {});
// Waits until the child ends. False when it is not a child of this process (then `exit` is left).
bool WaitForProcess(int pid, ProcessExit* exit);
// True when `pid` is a running process of this same executable (/proc/PID/exe), so that a number
// read from a file can never make the program signal a stranger.
bool RunsThisExecutable(int pid);
// Asks another instance to quit (SIGTERM), only when RunsThisExecutable(pid). True when sent.
bool AskProcessToQuit(int pid);

// The single-instance lock "name" in $XDG_RUNTIME_DIR (else in a folder of this user's own in the
// temporary folder), held with flock until the process ends.
enum class InstanceLock { Acquired, HeldByAnother, Failed };
InstanceLock AcquireInstanceLock(const char* name);
// The folder that holds the lock and the program's other per-session files (no trailing '/').
std::string RuntimeFolder();
