// A participant that records what the bus hands it, for the bus and simulator tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "participant.h"

namespace simtest {

// Each callback appends under mutex_ and then notifies changed_, so a test thread blocked in
// waitArrived or waitSent wakes and re-checks its count; arrived() and sentTags() hand out copies
// taken under the same lock.
class Recorder : public sim::Participant {
public:
    void frameArrived(const simbus::Frame& frame) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            arrived_.push_back(frame);
        }
        // The notify comes after the lock is released, so a woken waiter can take mutex_ at once.
        changed_.notify_all();
    }
    void frameSent(const simbus::Frame&, uint64_t tag) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sentTags_.push_back(tag);
        }
        changed_.notify_all();
    }
    // ticks is atomic, so tick needs no lock.
    void tick(std::chrono::steady_clock::time_point) override { ++ticks; }

    // Waits until at least n frames arrived (or were reported sent); returns their count.
    size_t waitArrived(size_t n, int timeoutMs = 2000) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate form also returns when the timeout expires, so the caller compares the
        // returned count with n: waitArrived(3) after two frames returns 2 after 2000 ms.
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return arrived_.size() >= n; });
        return arrived_.size();
    }
    size_t waitSent(size_t n, int timeoutMs = 2000) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return sentTags_.size() >= n; });
        return sentTags_.size();
    }
    std::vector<simbus::Frame> arrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }
    std::vector<uint64_t> sentTags() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sentTags_;
    }

    std::atomic<int> ticks{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<simbus::Frame> arrived_;
    std::vector<uint64_t> sentTags_;
};

inline simbus::Frame makeFrame(uint32_t id, uint8_t len, uint8_t first = 0) {
    simbus::Frame f;
    f.id = id;
    f.len = len;
    // All eight data bytes are filled whatever len is: makeFrame(id, 4, 0x10) holds 0x10..0x17,
    // and len counts only the first four.
    for (uint8_t i = 0; i < 8; ++i) f.data[i] = static_cast<uint8_t>(first + i);
    return f;
}

}  // namespace simtest
