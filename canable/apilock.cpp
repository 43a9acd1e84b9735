/*
 * A `held_` flag under `mutex_` is the lock: `lock` and `try_lock_until` wait on `released_` until
 * `held_` clears, then set it, and `unlock` clears it and wakes one waiter.
 */
#include "apilock.h"

namespace canable {

void ApiLock::lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
    held_ = true;
}

bool ApiLock::try_lock_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!released_.wait_until(lock, deadline, [this] { return !held_; })) return false;
    held_ = true;
    return true;
}

void ApiLock::unlock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    released_.notify_one();
}

}  // namespace canable
