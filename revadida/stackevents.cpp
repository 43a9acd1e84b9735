#include "stackevents.h"

namespace revadida {

StackEvents& StackEvents::instance() {
    // Never destroyed: receive threads may still notify while the library unloads.
    static StackEvents* events = new StackEvents;
    return *events;
}

void StackEvents::notify() {
    sequence_.fetch_add(1);
    if (sleepers_.load() == 0) return;
    // A sleeper between its look at the count and its wait holds the mutex: taking it here
    // makes the notification come after the sleeper's wait began.
    { std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_all();
}

void StackEvents::advance(Clock::duration step) {
    advanced_.fetch_add(step.count());
    notify();
}

void StackEvents::sleep(uint64_t seen, Clock::time_point deadline) {
    sleepers_.fetch_add(1);
    {
        // The condition variable keeps the steady clock: the deadline is on the library's.
        const Clock::time_point until = deadline - Clock::duration(advanced_.load());
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_until(lock, until, [&] { return sequence_.load() != seen; });
    }
    sleepers_.fetch_sub(1);
}

}  // namespace revadida
