// The send callback's reports of one device index, in the order the frames went on the bus. Each
// frame takes a ticket when it is sent, under the Driver's mutex; after that mutex is released
// its report waits until every earlier ticket was reported, then runs the send callback. A frame
// sent from inside a send callback is reported at once, inside that callback: waiting for its turn
// there would wait for the callback itself.
//
// Threads: any. m_mutex guards the tickets; it is taken under the Driver's mutex (take) or alone,
// and it is never held while the callback runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "upgrade.h"

namespace upgrade {

class SendReports {
public:
    // The frame just sent is reported later with this ticket.
    uint64_t take();
    // Runs the send callback with msg in its turn. No lock of the caller's held.
    void deliver(uint64_t ticket, const _upgrade_CanMsg& msg);

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::deque<uint64_t> m_pending;  // tickets not reported yet, oldest first
    uint64_t m_next = 0;
};

}  // namespace upgrade
