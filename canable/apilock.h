// canable::ApiLock: the lock of vk_canable's exports, a mutex whose waiters may give up at a
// deadline (a read waits for it no longer than its own time out). Built on a plain mutex and a
// condition variable rather than a timed mutex, whose timed wait the thread checker cannot follow.
// Meets the standard's TimedLockable needs as far as std::lock_guard and std::unique_lock use
// them. Any thread; not recursive. mutex_ guards held_.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace canable {

class ApiLock {
public:
    void lock();
    // False when the lock was still held at deadline (it is tried at least once).
    bool try_lock_until(std::chrono::steady_clock::time_point deadline);
    void unlock();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

}  // namespace canable
