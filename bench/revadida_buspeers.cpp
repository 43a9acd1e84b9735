/*
 * Builds the bench's extra bus peers. startSending turns PeerFrames into 8-byte frames for a
 * PeriodicSender on bus 0. LateCopies attaches to the bus and holds a copy of every every-th joint
 * answer until the joint's next answer arrives.
 */
#include "revadida_buspeers.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace sdofaults {

const PeerFrames kMarkerObjectReads{
    kRequestIds,
    {upload(0x1000, 0), upload(0x1018, 1), upload(0x1001, 0), upload(0x1018, 0)},
    std::chrono::milliseconds(10)};

void startSending(std::optional<simkit::PeriodicSender>& peer, JointBench& b,
                  const PeerFrames& frames) {
    std::vector<simbus::Frame> sent;
    sent.reserve(frames.data.size());
    for (const SdoData& data : frames.data) {
        simbus::Frame frame;
        frame.id = frames.idBase + b.joint;
        frame.len = 8;
        std::copy(data.begin(), data.end(), frame.data);
        sent.push_back(frame);
    }
    // emplace destroys any sender the optional already held, so a second call replaces the first
    // peer rather than adding one.
    peer.emplace(b.bench.bus(0), std::move(sent), frames.period);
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
    // With every 3, answers 3, 6, … are held; answer 4 sends the copy of 3.
    if (++answers_ % every_ == 0) {
        held_ = frame;
        held_->timestampUs = 0;
    }
}

}  // namespace sdofaults
