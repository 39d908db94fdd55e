/*
 * Writes one line per event to stderr, and only when QELOZY_TRACE is exactly "1". That check is
 * made once and cached. Each line is built in a single buffer, with the detail cut to 1000 bytes,
 * and sent with one write.
 */
#include "shell/Trace.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool TraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("QELOZY_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

double MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void Trace(const char* event, const std::string& detail) {
    if (!TraceEnabled()) return;
    const double ms = MonotonicMs();
    // One write per line, so the lines of both processes do not mix.
    char line[1200];
    const int n =
        std::snprintf(line, sizeof(line), "qelozy-trace %.3f %d %s%s%.1000s\n", ms,
                      static_cast<int>(getpid()), event, detail.empty() ? "" : " ", detail.c_str());
    // snprintf returns the length the line would have had, so the write is capped at the buffer
    // size less the terminator.
    if (n > 0) (void)!write(STDERR_FILENO, line, std::min<size_t>(n, sizeof(line) - 1));
}
