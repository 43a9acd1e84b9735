// RateWindow: the receive rate in frames per second, measured in windows of a little over one
// second on a monotonic clock. Every frame counts into the open window; the first frame that
// arrives more than 999 ms after the window opened closes it, and the rate becomes the window's
// count, that frame included. The rate changes only when a frame arrives, so when the bus falls
// silent the last rate stays.
//
// Threads: not locked; the collector calls it under its own mutex.
#pragma once

#include <cstdint>
#include <optional>

class RateWindow {
public:
    // One frame at nowMs (a monotonic clock in milliseconds). The new rate when this frame
    // closed the window, else nothing.
    std::optional<int32_t> frameAt(int64_t nowMs);

private:
    static constexpr int64_t kWindowMs = 999;  // a window closes when more than this has passed

    bool started_ = false;
    int64_t windowStartMs_ = 0;
    int32_t windowCount_ = 0;
};
