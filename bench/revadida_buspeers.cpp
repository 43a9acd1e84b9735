#include "revadida_buspeers.h"

#include <algorithm>

#include "buspeer.h"

namespace sdofaults {

SendingPeer::SendingPeer(JointBench& b, const PeerFrames& frames) {
    thread_ = std::thread([this, &b, &frames] {
        simkit::BusPeer peer(b.bench.bus(0), 0, false);
        simbus::Frame frame;
        frame.id = frames.idBase + b.joint;
        frame.len = 8;
        for (size_t i = 0; !stop_; ++i) {
            const SdoData& data = frames.data[i % frames.data.size()];
            std::copy(data.begin(), data.end(), frame.data);
            if (peer.send(frame)) ++sent_;
            std::this_thread::sleep_for(frames.period);
        }
    });
}

SendingPeer::~SendingPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

LateCopies::LateCopies(sim::Bus& bus, uint8_t joint, long every)
    : bus_(bus),
      answerId_(kAnswerIds + joint),
      every_(every),
      id_(bus.attach(this, "late copies")) {
    bus_.start(id_, bus_.bitrate());
}

LateCopies::~LateCopies() { bus_.detach(id_); }

void LateCopies::frameArrived(const simbus::Frame& frame) {
    if (frame.id != answerId_) return;
    if (held_) {
        if (bus_.send(id_, *held_)) ++sent_;
        held_.reset();
    }
    if (++answers_ % every_ == 0) {
        held_ = frame;
        held_->timestampUs = 0;
    }
}

}  // namespace sdofaults
