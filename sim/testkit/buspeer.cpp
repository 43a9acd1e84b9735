/*
 * Attaches to the bus in the constructor and detaches in the destructor. The bus thread reports
 * each delivered or sent frame through frameArrived and frameSent, which bump counters under
 * mutex_ and wake changed_. The wait methods block on changed_ until a counter reaches the target
 * or the timeout passes.
 */
#include "buspeer.h"

#include <algorithm>
#include <chrono>

namespace simkit {

BusPeer::BusPeer(sim::Bus& bus, uint32_t bitrateBps, bool record)
    : bus_(bus), record_(record), id_(bus.attach(this, "peer")) {
    // A bitrate of 0 starts the peer at the bus's own rate.
    bus_.start(id_, bitrateBps ? bitrateBps : bus.bitrate());
}

BusPeer::~BusPeer() { bus_.detach(id_); }

simbus::Frame BusPeer::frame(uint32_t id, std::initializer_list<uint8_t> data, bool extended,
                             bool remote) {
    simbus::Frame f;
    f.id = (id & simbus::kIdMask) | (extended ? simbus::kIdExtended : 0) |
           (remote ? simbus::kIdRemote : 0);
    // Data beyond 8 bytes is dropped, so a 10-byte list gives len 8 and copies only the first 8.
    f.len = static_cast<uint8_t>(std::min<size_t>(data.size(), 8));
    std::copy_n(data.begin(), f.len, f.data);
    return f;
}

bool BusPeer::send(const simbus::Frame& frame) { return bus_.send(id_, frame); }

size_t BusPeer::waitArrived(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // This also returns on timeout, so the count returned may be below n.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return arrivedCount_ >= n; });
    return arrivedCount_;
}

size_t BusPeer::waitSent(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sentCount_ >= n; });
    return sentCount_;
}

std::vector<simbus::Frame> BusPeer::arrived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrived_;
}

size_t BusPeer::arrivedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivedCount_;
}

size_t BusPeer::sentCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sentCount_;
}

void BusPeer::frameArrived(const simbus::Frame& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With record_ false, frames are only counted, which keeps memory flat in long runs.
        if (record_) arrived_.push_back(frame);
        ++arrivedCount_;
    }
    // Notifying after the lock is released lets a woken waiter take mutex_ at once.
    changed_.notify_all();
}

void BusPeer::frameSent(const simbus::Frame&, uint64_t) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++sentCount_;
    }
    changed_.notify_all();
}

}  // namespace simkit
