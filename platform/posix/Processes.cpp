/*
 * Process helpers for Linux: start another copy of this executable, reap it, signal only processes
 * running the same binary, and take a per-user instance lock. Executable paths come from the /proc
 * exe links.
 */
#include "platform/Processes.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

std::string ExecutableOf(const std::string& procEntry) {
    char path[PATH_MAX];
    // readlink does not add a terminator, so one byte is kept free for it; an unreadable link
    // yields an empty string.
    const ssize_t n = readlink(procEntry.c_str(), path, sizeof(path) - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

}  // namespace

int SpawnSelf(const char* argument, const std::vector<std::string>& extraEnvironment) {
    const std::string self = ExecutableOf("/proc/self/exe");
    if (self.empty()) return -1;
    // The child starts with the signals this process blocked for its own watchers unblocked.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // In the child these three signals get their default action, even if this process ignores
    // them.
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char name[] = "QeloZy";
    std::string arg = argument ? argument : "";
    // argv[0] is a fixed name. A null argument is still passed, as an empty second argument.
    char* argv[] = {name, arg.data(), nullptr};
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    std::vector<std::string> extra = extraEnvironment;
    // The extras follow the inherited entries. They point into the local copy `extra`, which stays
    // alive until posix_spawn returns.
    for (std::string& entry : extra) environment.push_back(entry.data());
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int result =
        posix_spawn(&pid, self.c_str(), nullptr, &attributes, argv, environment.data());
    posix_spawnattr_destroy(&attributes);
    // Any failure gives -1; posix_spawn's error code is dropped.
    return result == 0 ? static_cast<int>(pid) : -1;
}

bool WaitForProcess(int pid, ProcessExit* exit) {
    if (pid <= 0) return false;
    int status = 0;
    pid_t got;
    // Retries only while a signal interrupts the wait. Any other error, or a different pid,
    // returns false.
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid) return false;
    ProcessExit result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A killed child keeps exited false and records the signal; other statuses leave the
        // result as default-constructed.
        result.signal = WTERMSIG(status);
    }
    if (exit) *exit = result;
    return true;
}

bool RunsThisExecutable(int pid) {
    if (pid <= 0 || pid == INT_MAX) return false;
    const std::string self = ExecutableOf("/proc/self/exe");
    // Comparing resolved paths means a reused pid that now runs another program does not match,
    // and an unreadable link never matches.
    const std::string other = ExecutableOf("/proc/" + std::to_string(pid) + "/exe");
    return !self.empty() && self == other;
}

bool AskProcessToQuit(int pid) {
    // Never signals this process itself.
    if (pid == static_cast<int>(getpid()) || !RunsThisExecutable(pid)) return false;
    return kill(pid, SIGTERM) == 0;
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only absolute paths are accepted. XDG_RUNTIME_DIR is used as it is; the fallback gets a
    // per-uid subfolder.
    if (runtime && runtime[0] == '/') return runtime;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    folder += "/qelozy-" + std::to_string(getuid());
    // A failed mkdir, such as for an existing folder, is ignored here; AcquireInstanceLock checks
    // the folder afterwards.
    mkdir(folder.c_str(), 0700);
    return folder;
}

InstanceLock AcquireInstanceLock(const char* name) {
    const std::string folder = RuntimeFolder();
    // The folder must be this user's own and closed to others: a lock someone else can hold
    // would keep the program from starting.
    struct stat folderInfo {};
    if (lstat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) ||
        folderInfo.st_uid != getuid() || (folderInfo.st_mode & 022) != 0)
        return InstanceLock::Failed;
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return InstanceLock::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;  // kept until exit
    // errno is saved before close can change it. Only a lock held elsewhere counts as
    // HeldByAnother.
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceLock::HeldByAnother : InstanceLock::Failed;
}
