// stackevents.h - wakes callers that wait for the stack (a transfer's end, a node's answer).
//
// The receive threads call notify() after they dispatched a frame that may finish a transfer or
// change the node table. A waiting caller first watches the event count for a short while,
// giving its processor away between looks, and only then sleeps on the condition variable: an
// answer on a fast bus comes within a round trip, and a caller that slept would add a thread
// wake-up to every transfer. notify() takes the mutex and wakes sleepers only when there are
// any. The event mutex is a leaf lock: nothing else is taken while it is held.
//
// What a wait reports follows the moment the awaited thing happened, as the receive thread took
// the frame that made it so, not the moment the caller got to look: a host may run the caller
// long after that frame came (a starved core), and a frame taken before the deadline must not
// turn into a time-out because of it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace revadida {

class StackEvents {
public:
    using Clock = std::chrono::steady_clock;
    // What a waiter's poll tells: nothing while what it waits for has not happened; once it has,
    // the moment it happened on the library's clock (now()).
    using Happened = std::optional<Clock::time_point>;
    // A hold on waiters: called with the waiter's deadline before each of its looks.
    using LookHook = void (*)(Clock::time_point deadline);

    // How long a waiter watches for the next event before it sleeps: longer than an SDO round
    // trip at 1000 and 500 kbit/s.
    static constexpr std::chrono::microseconds kWatch{1000};

    static StackEvents& instance();

    // The first moment at which strictly more than timeoutMs whole milliseconds have passed
    // since start.
    static Clock::time_point deadlineAfter(Clock::time_point start, uint32_t timeoutMs) {
        return start + std::chrono::milliseconds(uint64_t(timeoutMs) + 1);
    }

    // The library's clock of deadlines and of the moments frames were taken: the steady clock,
    // moved on by what advance() added.
    Clock::time_point now() const { return Clock::now() + Clock::duration(advanced_.load()); }

    void notify();

    // Waits until poll() tells that what the caller waits for happened, and returns whether it
    // happened before the deadline. That is judged by the moment poll names, however late this
    // caller gets to look: what happened at the deadline or later (strictly more than the
    // time-out had passed) fails as it would for a caller that looked at once. The clock is read
    // before each poll, so a poll that finds nothing once the deadline has come was made after
    // it: only what is still in progress then is given up. poll runs at least once; between polls
    // the caller waits for the next event or the deadline.
    template <class Poll>
    bool waitUntil(Clock::time_point deadline, Poll poll) {
        for (;;) {
            if (const LookHook hook = lookHook_.load()) hook(deadline);
            const uint64_t seen = sequence_.load();
            auto now = this->now();
            if (const Happened at = poll()) return *at < deadline;
            if (now >= deadline) return false;
            const auto watchEnd = std::min(deadline, now + kWatch);
            while (sequence_.load() == seen && now < watchEnd) {
                std::this_thread::yield();
                now = this->now();
            }
            if (sequence_.load() == seen && now < deadline) sleep(seen, deadline);
        }
    }

    // As above, with the deadline strictly more than timeoutMs whole milliseconds after start.
    template <class Poll>
    bool waitUntil(Clock::time_point start, uint32_t timeoutMs, Poll poll) {
        return waitUntil(deadlineAfter(start, timeoutMs), poll);
    }

    // Seams for the library's tests, unused by the library itself. advance() moves the clock on
    // by step (a host that ran nothing of the library for that long) and wakes the sleepers.
    // holdLooks() has every waiter call hook before each look, on its own thread with no lock
    // held (null: none), so that a test can keep a caller from looking while frames come.
    // events() counts the notifications so far: a frame's comes after its dispatch.
    void advance(Clock::duration step);
    void holdLooks(LookHook hook) { lookHook_.store(hook); }
    uint64_t events() const { return sequence_.load(); }

private:
    // Sleeps until the event count differs from seen or the deadline comes.
    void sleep(uint64_t seen, Clock::time_point deadline);

    // The count of events and the count of sleeping waiters: a notifier that sees no sleeper
    // leaves the mutex alone, a waiter that counted itself in sees every later event.
    std::atomic<uint64_t> sequence_{0};
    std::atomic<int> sleepers_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    // What advance() added to the steady clock, and the hold on waiters.
    std::atomic<Clock::rep> advanced_{0};
    std::atomic<LookHook> lookHook_{nullptr};
};

}  // namespace revadida
