/*
 * Keeps the start time and count of one open window. The first frame opens the window, and a later
 * frame turns the count into a rate when it closes the window.
 */
#include "ratewindow.h"

std::optional<int32_t> RateWindow::frameAt(int64_t nowMs) {
    if (!started_) {
        started_ = true;
        windowStartMs_ = nowMs;
        windowCount_ = 0;
    }
    ++windowCount_;
    // For example, with a window opened at 0 ms, frames at 0, 500 and 999 return nothing. A frame
    // at 1000 returns 4 and opens the next window at 1000.
    if (nowMs - windowStartMs_ <= kWindowMs) return std::nullopt;
    const int32_t rate = windowCount_;
    windowStartMs_ = nowMs;
    windowCount_ = 0;
    return rate;
}
