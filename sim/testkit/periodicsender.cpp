/*
 * Sends the given frames onto a bus in turn, one per period, from a thread of its own through a
 * BusPeer; the destructor stops and joins that thread.
 */
#include "periodicsender.h"

#include <utility>

#include "buspeer.h"

namespace simkit {

PeriodicSender::PeriodicSender(sim::Bus& bus, std::vector<simbus::Frame> frames,
                               std::chrono::milliseconds period)
    : frames_(std::move(frames)), period_(period) {
    thread_ = std::thread([this, &bus] {
        BusPeer peer(bus, 0, false);
        for (size_t i = 0; !stop_; ++i) {
            if (peer.send(frames_[i % frames_.size()])) ++sent_;
            std::this_thread::sleep_for(period_);
        }
    });
}

PeriodicSender::~PeriodicSender() {
    // The thread checks stop_ only between sleeps, so this join can wait up to one period.
    stop_ = true;
    thread_.join();
}

}  // namespace simkit
