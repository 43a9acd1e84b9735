// stackevents.h - wakes callers that wait for the stack (a transfer's end, a node's answer).
//
// The receive threads call notify() after they dispatched a frame that may finish a transfer or
// change the node table. A waiting caller first watches the event count for a short while,
// giving its processor away between looks, and only then sleeps on the condition variable: an
// answer on a fast bus comes within a round trip, and a caller that slept would add a thread
// wake-up to every transfer. notify() takes the mutex and wakes sleepers only when there are
// any. The event mutex is a leaf lock: nothing else is taken while it is held.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace revadida {

class StackEvents {
public:
    using Clock = std::chrono::steady_clock;

    // How long a waiter watches for the next event before it sleeps: longer than an SDO round
    // trip at 1000 and 500 kbit/s.
    static constexpr std::chrono::microseconds kWatch{1000};

    static StackEvents& instance();

    // The first moment at which strictly more than timeoutMs whole milliseconds have passed
    // since start.
    static Clock::time_point deadlineAfter(Clock::time_point start, uint32_t timeoutMs) {
        return start + std::chrono::milliseconds(uint64_t(timeoutMs) + 1);
    }

    void notify();

    // Calls poll() until it returns true (result true) or until the deadline has come (result
    // false). The deadline is tested before each poll, so poll runs at least once when the
    // deadline is still ahead; between polls the caller waits for the next event or the
    // deadline.
    template <class Poll>
    bool waitUntil(Clock::time_point deadline, Poll poll) {
        for (;;) {
            const uint64_t seen = sequence_.load();
            auto now = Clock::now();
            if (now >= deadline) return false;
            if (poll()) return true;
            const auto watchEnd = std::min(deadline, now + kWatch);
            while (sequence_.load() == seen && now < watchEnd) {
                std::this_thread::yield();
                now = Clock::now();
            }
            if (sequence_.load() == seen && now < deadline) sleep(seen, deadline);
        }
    }

    // As above, with the deadline strictly more than timeoutMs whole milliseconds after start.
    template <class Poll>
    bool waitUntil(Clock::time_point start, uint32_t timeoutMs, Poll poll) {
        return waitUntil(deadlineAfter(start, timeoutMs), poll);
    }

private:
    // Sleeps until the event count differs from seen or the deadline comes.
    void sleep(uint64_t seen, Clock::time_point deadline);

    // The count of events and the count of sleeping waiters: a notifier that sees no sleeper
    // leaves the mutex alone, a waiter that counted itself in sees every later event.
    std::atomic<uint64_t> sequence_{0};
    std::atomic<int> sleepers_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace revadida
