#include "tickschedule.h"

TickSchedule::TickSchedule(Clock::time_point start, Clock::duration period)
    : start_(start), period_(period) {}

void TickSchedule::ticked(Clock::time_point now) {
    // The index of the last grid point at or before now.
    const std::int64_t passed = now > start_ ? (now - start_) / period_ : 0;
    if (due_ + 1 > passed) {
        ++due_;
        caughtUp_ = false;
    } else if (!caughtUp_) {
        due_ = passed;
        caughtUp_ = true;
    } else {
        due_ = passed + 1;
        caughtUp_ = false;
    }
}
