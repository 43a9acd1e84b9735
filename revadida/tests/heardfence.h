// heardfence.h - waits until the joint library has taken in every frame that was on a simulated
// bus before a moment, for the bus tests that must know the library heard another client's
// request before it hands over a request of its own. A fence frame goes on the bus behind them: a
// 29-bit identifier, which the library hands to its receive callback and then drops, and which no
// simulated node takes. The library's receive thread takes frames one at a time in bus order and
// notes an SDO request before it reads the next frame, so once the callback has the fence, every
// frame before it has been noted.
//
//   HeardFence fence(bench.bus(kBus0));
//   other.send(request);                        // another client's request
//   ASSERT_TRUE(fence.pass(milliseconds(5000)));  // the library has noted it
//
// Only one at a time, and not beside a LibrarySdoLog: it installs the library's receive callback
// for its lifetime. Threads: construct, destroy and pass() on the test's thread (while the adapter
// is open, for pass()); the callback runs on the library's receive thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "bus.h"
#include "buspeer.h"
#include "revadida.h"

namespace revadidatest {

class HeardFence {
public:
    explicit HeardFence(sim::Bus& bus);
    ~HeardFence();
    HeardFence(const HeardFence&) = delete;
    HeardFence& operator=(const HeardFence&) = delete;

    // Puts a fence behind every frame queued on the bus so far and waits until the library
    // received it, at most timeout; whether it did.
    bool pass(std::chrono::milliseconds timeout);

private:
    static void onReceived(uint8_t, const _revadida_CanMsg* frame);

    static HeardFence* active;
    simkit::BusPeer peer_;
    std::mutex mutex_;
    std::condition_variable heard_;
    uint32_t sent_ = 0;      // fences put on the bus
    uint32_t received_ = 0;  // the latest fence the library received
};

}  // namespace revadidatest
