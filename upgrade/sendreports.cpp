/*
 * Tickets record the order in which frames were sent, and each delivery waits until its ticket is
 * at the head of the queue, so reports run one at a time in send order.
 */
#include "sendreports.h"

#include <algorithm>

#include "idevice.h"

namespace upgrade {

uint64_t SendReports::take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(m_next);
    return m_next++;
}

void SendReports::deliver(uint64_t ticket, const _upgrade_CanMsg& msg) {
    if (IDevice::insideSendCallback()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A nested report may sit anywhere in the line, so it is removed by value, and the
            // waiters are woken to check their turn again.
            m_pending.erase(std::find(m_pending.begin(), m_pending.end(), ticket));
        }
        m_turn.notify_all();
        IDevice::reportSend(msg);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_turn.wait(lock, [&] { return m_pending.front() == ticket; });
    }
    // Still first in line while the callback runs, so the next report waits for it.
    IDevice::reportSend(msg);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.pop_front();
    }
    m_turn.notify_all();
}

}  // namespace upgrade
