// Thread identities and the mapping of the handheld's priority levels (0 most urgent .. 7 idle) to
// per-thread nice values. Priority changes that the system refuses are ignored.
#pragma once

using ThreadId = int;  // kernel thread id

ThreadId CurrentThreadId();
void SetThreadPriorityLevel(ThreadId thread, int level);
int NiceForPriorityLevel(int level);
