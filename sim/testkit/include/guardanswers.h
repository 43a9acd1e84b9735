// A peer of a simulated bus that watches the node-guarding exchange (a request: remote frame on
// 0x700 + node; its answer: a data frame on the same identifier), for the tests of a scan. It
// waits until the nodes named have answered their latest request on the bus and the bus has
// handed those answers to every participant: the answers then wait at every adapter of the bus,
// read or not by its program. (The simulator writes a frame straight to an adapter's socket when
// nothing waits before it; what a socket does not take waits for the simulator's event loop.)
//
//   simkit::GuardAnswers answers(bench.bus(0));  // before the requests go out
//   ...                                          // the requests
//   ASSERT_TRUE(answers.delivered({1, 2}, std::chrono::seconds(10)));
//
// Threads: construct and destroy on one thread (not a bus callback); delivered() from one thread
// at a time (a callback of a program on the bus included).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "bus.h"
#include "buspeer.h"

namespace simkit {

class GuardAnswers {
public:
    explicit GuardAnswers(sim::Bus& bus) : peer_(bus) {}

    // Waits until each of nodes has answered its latest node-guarding request on the bus, then
    // until the bus has handed the answers to every participant (fence). False when that did not
    // happen within timeout.
    bool delivered(const std::vector<uint8_t>& nodes, std::chrono::milliseconds timeout);
    // Puts a fence frame on the bus (a 29-bit identifier that no node takes) and waits until the
    // bus has sent it: it has then handed everything queued before it to every participant (the
    // joints' boot-ups, say). False when that did not happen within timeout.
    bool fence(std::chrono::milliseconds timeout);

private:
    BusPeer peer_;
};

}  // namespace simkit
