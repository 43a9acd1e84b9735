/*
 * Counts the reads a transport holds and queues the completions it reports, under one mutex and
 * one condition variable that every change wakes. outstanding_ rises in submitted and falls in
 * withdrawn or finished, cancelled or not, and waitIdleAndClear waits on that count.
 */
#include "readcompletionqueue.h"

#include <chrono>

namespace gsusb {

void ReadCompletionQueue::submitted() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++outstanding_;
}

void ReadCompletionQueue::withdrawn() {
    std::lock_guard<std::mutex> lock(mutex_);
    --outstanding_;
    // Woken so that a waitIdleAndClear blocked on the count sees it fall.
    changed_.notify_all();
}

void ReadCompletionQueue::finished(const UsbReadCompletion& done, bool cancelled) {
    std::lock_guard<std::mutex> lock(mutex_);
    --outstanding_;
    if (!cancelled) done_.push_back(done);
    changed_.notify_all();
}

UsbWaitResult ReadCompletionQueue::next(unsigned timeoutMs, UsbReadCompletion* done) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Only a queued completion ends this wait; closed_ does not. A time-out of 0 checks once and
    // returns at once.
    if (!changed_.wait_until(lock, deadline, [this] { return !done_.empty(); }))
        return UsbWaitResult::TimedOut;
    *done = done_.front();
    done_.pop_front();
    return UsbWaitResult::Completed;
}

bool ReadCompletionQueue::waitForCompletedRead(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !done_.empty() || closed_; });
}

void ReadCompletionQueue::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void ReadCompletionQueue::waitIdleAndClear() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return outstanding_ == 0; });
    done_.clear();
}

int ReadCompletionQueue::outstanding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_;
}

}  // namespace gsusb
