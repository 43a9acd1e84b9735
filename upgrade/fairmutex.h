// A mutex that is handed over in the order it was asked for. The driver mutex is one: the
// upgrade thread takes it again at once for its next frame, and a plain mutex could let another
// thread's send wait for the whole run; with this one that send goes out after the step in
// progress.
//
// Threads: any. m_mutex guards the two counters and is held only inside lock() and unlock().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace upgrade {

class FairMutex {
public:
    void lock() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t ticket = m_next++;
        m_turn.wait(lock, [&] { return m_serving == ticket; });
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_serving;
        }
        m_turn.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    uint64_t m_next = 0;
    uint64_t m_serving = 0;
};

}  // namespace upgrade
