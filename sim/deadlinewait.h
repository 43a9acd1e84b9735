// Waits until a moment as exactly as a paced bus needs: a sleeping thread wakes tens of
// microseconds late (the kernel's timer slack, then the scheduler), a frame must leave at its bus
// time. So the thread sleeps until a margin before the deadline and spins the rest. The margin
// follows how late this thread's sleeps really wake (it grows at once to a late wake-up and
// shrinks slowly), between kMinMargin and kMaxMargin: a few microseconds of spinning per wait on
// an idle machine, and never more than kMaxMargin.
//
// Threads: one object per waiting thread (the bus thread); not shared.
#pragma once

#include <chrono>

namespace sim {

class DeadlineWait {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kMinMargin{2};
    static constexpr std::chrono::microseconds kMaxMargin{15};

    // Asks the kernel to end this thread's timed sleeps and waits as close to their time as it can
    // (no timer slack). Once, on the waiting thread.
    static void exactTimersForThisThread();

    // Returns at deadline or just after it, never before.
    void until(Clock::time_point deadline);

private:
    Clock::duration margin_ = std::chrono::microseconds(10);
};

}  // namespace sim
