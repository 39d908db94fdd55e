#include "platform/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

ThreadId CurrentThreadId() { return static_cast<ThreadId>(syscall(SYS_gettid)); }

int NiceForPriorityLevel(int level) {
    // Level 0 is time-critical, 7 idle; raising urgency needs privileges, which are often missing.
    static const int kNice[8] = {-10, -5, -2, 0, 2, 5, 10, 19};
    if (level < 0) level = 0;
    if (level > 7) level = 7;
    return kNice[level];
}

void SetThreadPriorityLevel(ThreadId thread, int level) {
    if (thread <= 0) return;
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(thread), NiceForPriorityLevel(level));
}
