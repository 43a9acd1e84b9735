// TickSchedule: when the ticks of a periodic stream are due. The deadlines lie on a fixed grid,
// start + k * period for k = 1, 2, ..., so the stream keeps its phase however late single ticks
// run: nothing drifts. A late tick runs at once. When a stall has let more than one deadline
// pass, one more tick runs at once to catch up and the other passed deadlines are dropped, so a
// stream never sends a burst.
//
// A plain value, used on the stream's thread. The caller gives every time, so a test drives it
// with times of its own.
#pragma once

#include <chrono>
#include <cstdint>

class TickSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // The first tick is due one period after start; period must be positive.
    TickSchedule(Clock::time_point start, Clock::duration period);

    Clock::time_point deadline() const { return start_ + period_ * due_; }
    // The tick due at deadline() has run and ended at now; moves deadline() on.
    void ticked(Clock::time_point now);

private:
    Clock::time_point start_;
    Clock::duration period_;
    std::int64_t due_ = 1;   // grid index of the next tick
    bool caughtUp_ = false;  // the tick that ran last was a catch-up
};
