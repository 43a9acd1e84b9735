// A second participant on a simulated bus for tests and benchmarks: it sends frames onto the bus
// and keeps what the bus hands it, in process, without an adapter of its own. Attached and
// started by the constructor, detached by the destructor.
//
//   simkit::BusPeer peer(bench.bus(0));            // at the bus's own rate
//   peer.send(simkit::BusPeer::frame(0x123, {1, 2, 3}));
//   peer.waitArrived(1, 5000);
//
// Threads: construct and destroy on one thread (not a bus callback); send and the queries from
// any thread. The bus thread fills the records under mutex_.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "bus.h"
#include "participant.h"

namespace simkit {

class BusPeer : public sim::Participant {
public:
    // Started at bitrateBps, the bus's own rate when 0. record false: arrived frames are counted,
    // not kept (long benchmark runs).
    explicit BusPeer(sim::Bus& bus, uint32_t bitrateBps = 0, bool record = true);
    ~BusPeer() override;
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;

    // A frame with the identifier's flag bits set as asked; data gives the length.
    static simbus::Frame frame(uint32_t id, std::initializer_list<uint8_t> data,
                               bool extended = false, bool remote = false);

    // Puts a frame on the bus (waits while the bus's queue is full). False when the peer does
    // not run at the bus's rate or the bus has halted.
    bool send(const simbus::Frame& frame);

    // Wait until at least n frames arrived / went out, at most timeoutMs; the count reached.
    size_t waitArrived(size_t n, int timeoutMs);
    size_t waitSent(size_t n, int timeoutMs);

    std::vector<simbus::Frame> arrived() const;
    size_t arrivedCount() const;
    size_t sentCount() const;

    void frameArrived(const simbus::Frame& frame) override;
    void frameSent(const simbus::Frame& frame, uint64_t tag) override;

private:
    sim::Bus& bus_;
    const bool record_;
    sim::Bus::ParticipantId id_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<simbus::Frame> arrived_;
    size_t arrivedCount_ = 0;
    size_t sentCount_ = 0;
};

}  // namespace simkit
