// Time stamps of the moments the figures need (start, page shown, link activated, first frame),
// printed to stderr when QELOZY_TRACE=1: "qelozy-trace MS PID EVENT [DETAIL]", MS on the monotonic
// clock with three decimals, so that lines of both processes compare.
#pragma once

#include <string>

// Milliseconds on the monotonic clock (the trace's time base; the same in both processes).
double MonotonicMs();
bool TraceEnabled();
void Trace(const char* event, const std::string& detail = {});
