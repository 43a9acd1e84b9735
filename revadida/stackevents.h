// stackevents.h - wakes callers that wait for the stack (a transfer's end, a node's answer).
//
// The receive threads call notify() after they dispatched a frame that may finish a transfer or
// change the node table; waiting callers sleep on the condition variable instead of polling the
// stack back to back. The event mutex is a leaf lock: nothing else is taken while it is held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace revadida {

class StackEvents {
public:
    using Clock = std::chrono::steady_clock;

    static StackEvents& instance();

    // The first moment at which strictly more than timeoutMs whole milliseconds have passed
    // since start.
    static Clock::time_point deadlineAfter(Clock::time_point start, uint32_t timeoutMs) {
        return start + std::chrono::milliseconds(uint64_t(timeoutMs) + 1);
    }

    void notify();

    // Calls poll() until it returns true (result true) or until the deadline has come (result
    // false). The deadline is tested before each poll, so poll runs at least once when the
    // deadline is still ahead; between polls the caller sleeps until the next event or the
    // deadline.
    template <class Poll>
    bool waitUntil(Clock::time_point deadline, Poll poll) {
        for (;;) {
            const uint64_t seen = sequence();
            if (Clock::now() >= deadline) return false;
            if (poll()) return true;
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait_until(lock, deadline, [&] { return sequence_ != seen; });
        }
    }

    // As above, with the deadline strictly more than timeoutMs whole milliseconds after start.
    template <class Poll>
    bool waitUntil(Clock::time_point start, uint32_t timeoutMs, Poll poll) {
        return waitUntil(deadlineAfter(start, timeoutMs), poll);
    }

private:
    uint64_t sequence();

    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t sequence_ = 0;  // guarded by mutex_
};

}  // namespace revadida
