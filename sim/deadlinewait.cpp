#include "deadlinewait.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

// steady_clock is CLOCK_MONOTONIC here, so its time points can be slept to directly.
void sleepUntil(DeadlineWait::Clock::time_point when) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void DeadlineWait::exactTimersForThisThread() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); }

void DeadlineWait::until(Clock::time_point deadline) {
    const auto wakeAt = deadline - margin_;
    if (Clock::now() < wakeAt) {
        sleepUntil(wakeAt);
        const Clock::duration late = Clock::now() - wakeAt;
        // The margin is a slowly fading maximum of the recent late wake-ups: a later one widens
        // it at once, an earlier one narrows it by a small share of the spare time.
        if (late + kMinMargin > margin_) {
            margin_ = late + kMinMargin;
        } else {
            margin_ -= (margin_ - late) / 64;
        }
        margin_ = std::clamp<Clock::duration>(margin_, kMinMargin, kMaxMargin);
    }
    while (Clock::now() < deadline) cpuRelax();
}

}  // namespace sim
