// A participant on a simulated bus that sends frames of its own in turn, one every period (slept
// between sends, so a little more than period apart), from a thread of its own, from construction
// to destruction: another master polling a node, or a peer sending frames nobody asked for.
//
//   simkit::PeriodicSender poller(bench.bus(0), {simkit::BusPeer::frame(0x603, {0x40, 0x41,
//   0x60})},
//                                 std::chrono::milliseconds(10));
//
// Threads: construct and destroy on one thread (not a bus callback); sent() from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bus.h"

namespace simkit {

class PeriodicSender {
public:
    PeriodicSender(sim::Bus& bus, std::vector<simbus::Frame> frames,
                   std::chrono::milliseconds period);
    ~PeriodicSender();
    PeriodicSender(const PeriodicSender&) = delete;
    PeriodicSender& operator=(const PeriodicSender&) = delete;

    // Frames put on the bus so far.
    long sent() const { return sent_; }

private:
    const std::vector<simbus::Frame> frames_;
    const std::chrono::milliseconds period_;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

}  // namespace simkit
