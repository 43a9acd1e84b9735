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
    static StackEvents& instance();

    void notify();

    // Calls poll() until it returns true (result true) or until strictly more than timeoutMs
    // whole milliseconds have passed since start on the monotonic clock (result false). poll
    // runs at least once when timeoutMs allows it; between polls the caller sleeps until the
    // next event or the deadline.
    template <class Poll>
    bool waitUntil(std::chrono::steady_clock::time_point start, uint32_t timeoutMs, Poll poll) {
        using namespace std::chrono;
        const auto deadline = start + milliseconds(uint64_t(timeoutMs) + 1);
        for (;;) {
            const uint64_t seen = sequence();
            const auto elapsedMs = duration_cast<milliseconds>(steady_clock::now() - start);
            if (uint64_t(elapsedMs.count()) > timeoutMs) return false;
            if (poll()) return true;
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait_until(lock, deadline, [&] { return sequence_ != seen; });
        }
    }

private:
    uint64_t sequence();

    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t sequence_ = 0;  // guarded by mutex_
};

}  // namespace revadida
