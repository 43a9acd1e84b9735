// receivehorizon.h - how far the receive thread of one adapter has caught up with what the adapter
// received, so that a wait can be counted on what the library received rather than on when the
// host gave the receive thread a processor.
//
// The receive thread handles each frame before it reads the next; a read that brings no frame
// found the adapter holding none at some moment after the read began. So every frame that had
// reached the adapter before that beginning has been handled: the beginning is the horizon, and a
// frame handled after the horizon passed a moment reached the adapter after that moment. A caller
// that needs everything received up to a moment (the end of a node's answer window) names it
// ahead (Notice): the receive thread then ends its reads by the moment and looks again at once,
// so that the horizon passes it without a read's whole wait, and the notice keeps when that was.
//
// Moments are on the library's clock (StackEvents::now()), as are the moments frames were handled.
//
// Threads: the owning Director's receive thread calls readWaitMs and readFoundNothing; open and
// close call started and stop; callers call the rest from any thread. mutex_ is a leaf lock and
// guards every member but the condition variable, the notices' passing moments included.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "stackevents.h"

namespace revadida {

class ReceiveHorizon {
public:
    using Clock = StackEvents::Clock;

    // While it lives, the receive thread ends its reads by moment (until the horizon passed it).
    class Notice {
    public:
        Notice(ReceiveHorizon& horizon, Clock::time_point moment);
        ~Notice();
        Notice(const Notice&) = delete;
        Notice& operator=(const Notice&) = delete;

        // Waits until every frame that had reached the adapter by the moment has been handled,
        // and returns when the receive thread found that so: a frame handled before then may have
        // come by the moment, one handled later came after it. Nothing, without waiting further,
        // once the receive thread is stopped, and on the receive thread itself (a callback cannot
        // wait for the thread it runs on) while the horizon has not passed the moment.
        std::optional<Clock::time_point> awaitPassed();

    private:
        friend class ReceiveHorizon;  // stamps passedAt_

        ReceiveHorizon& horizon_;
        const Clock::time_point moment_;
        std::optional<Clock::time_point> passedAt_;  // guarded by horizon_.mutex_
        std::multimap<Clock::time_point, Notice*>::iterator entry_;
    };

    // The receive thread `reader` runs from now on.
    void started(std::thread::id reader);
    // The receive thread is asked to end: waiters return at once, now and later.
    void stop();

    // Waits until every frame that had reached the adapter by moment has been handled; false as
    // Notice::awaitPassed gives nothing.
    bool awaitHandled(Clock::time_point moment);

    // Receive thread: how long its next read may wait, at most longestMs; 0 when a moment named
    // by a caller has come and the horizon has not passed it yet.
    uint32_t readWaitMs(uint32_t longestMs);
    // Receive thread: the read that began at readStart brought no frame.
    void readFoundNothing(Clock::time_point readStart);

private:
    std::mutex mutex_;
    std::condition_variable moved_;  // the horizon moved, or stop
    // The notices alive, by moment; those after the horizon have not been passed yet.
    std::multimap<Clock::time_point, Notice*> notices_;
    Clock::time_point horizon_{};
    bool running_ = false;
    std::thread::id reader_;
    int waiters_ = 0;
};

}  // namespace revadida
