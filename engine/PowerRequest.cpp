/*
 * Counts overlapping requests under one mutex, so only the first Acquire and the last Release
 * reach the back-end, and an unmatched Release does nothing.
 */
#include "engine/PowerRequest.h"

void PowerRequest::Acquire() {
    std::lock_guard lock(lock_);
    if (requests_++ == 0 && backend_.acquire) backend_.acquire();
}

void PowerRequest::Release() {
    std::lock_guard lock(lock_);
    if (requests_ == 0) return;
    if (--requests_ == 0 && backend_.release) backend_.release();
}
