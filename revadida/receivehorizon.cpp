/*
 * Tracks how far the receive thread has caught up, so callers can wait for a moment by what was
 * handled rather than by when they got to look. Each Notice enters notices_ under mutex_ keyed by
 * its moment. readWaitMs cuts the receive thread's reads short at the earliest notice not yet
 * passed. readFoundNothing then moves horizon_ to the empty read's start, stamps each notice up to
 * it and wakes moved_. awaitPassed sleeps on moved_ until its stamp is set or stop clears
 * running_, and it blocks only after started.
 */
#include "receivehorizon.h"

#include <algorithm>
#include <chrono>

namespace revadida {

ReceiveHorizon::Notice::Notice(ReceiveHorizon& horizon, Clock::time_point moment)
    : horizon_(horizon), moment_(moment) {
    // The check and the insertion share one lock, so the horizon cannot move between them and
    // leave this notice unstamped.
    std::lock_guard<std::mutex> lock(horizon_.mutex_);
    // A moment the horizon passed already was passed at the latest now.
    if (moment_ <= horizon_.horizon_) passedAt_ = StackEvents::instance().now();
    entry_ = horizon_.notices_.emplace(moment_, this);
}

ReceiveHorizon::Notice::~Notice() {
    std::lock_guard<std::mutex> lock(horizon_.mutex_);
    horizon_.notices_.erase(entry_);
}

std::optional<ReceiveHorizon::Clock::time_point> ReceiveHorizon::Notice::awaitPassed() {
    std::unique_lock<std::mutex> lock(horizon_.mutex_);
    // With no running receive thread nothing would move the horizon, and on the reader's own
    // thread waiting would block the only thread that moves it; either way the present stamp is
    // returned.
    if (!horizon_.running_ || std::this_thread::get_id() == horizon_.reader_) return passedAt_;
    // Counted so readFoundNothing skips the notification when nobody sleeps.
    ++horizon_.waiters_;
    horizon_.moved_.wait(lock, [this] { return passedAt_ || !horizon_.running_; });
    --horizon_.waiters_;
    return passedAt_;
}

void ReceiveHorizon::started(std::thread::id reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    reader_ = reader;
}

void ReceiveHorizon::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    moved_.notify_all();
}

bool ReceiveHorizon::awaitHandled(Clock::time_point moment) {
    // The notice leaves notices_ in its destructor when this returns.
    Notice notice(*this, moment);
    return notice.awaitPassed().has_value();
}

uint32_t ReceiveHorizon::readWaitMs(uint32_t longestMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The earliest notice strictly after the horizon, the first not yet passed: horizon at 10 ms,
    // notices at 8 and 15 ms, gives 15; at now 12 ms that leaves 3 ms.
    const auto next = notices_.upper_bound(horizon_);
    if (next == notices_.end()) return longestMs;
    const auto left = next->first - StackEvents::instance().now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so the read never ends before the moment: 2.3 ms left gives 3.
    const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return uint32_t(std::min<decltype(leftMs)>(leftMs, longestMs));
}

void ReceiveHorizon::readFoundNothing(Clock::time_point readStart) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty read that began no later than the horizon tells nothing new; the horizon never
        // moves back.
        if (readStart <= horizon_) return;
        // Every frame handled so far was handled before now, every later one after.
        const auto now = StackEvents::instance().now();
        const auto first = notices_.upper_bound(horizon_);
        // Notices with moments in (horizon_, readStart] are passed by this read; those exactly at
        // the old horizon were stamped already.
        const auto last = notices_.upper_bound(readStart);
        for (auto it = first; it != last; ++it) it->second->passedAt_ = now;
        horizon_ = readStart;
        if (waiters_ == 0) return;
    }
    moved_.notify_all();
}

}  // namespace revadida
