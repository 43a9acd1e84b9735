// The participants of a row of revadida_sdo_faults besides the library and its joint, on the
// bench's bus: a peer that sends frames of its own in turn, one every period (a
// simkit::PeriodicSender of another master's requests on the joint's request identifier, 0x600 +
// node id, or of answers nobody asked for on the joint's answer identifier, 0x580 + node id); and
// a peer that sends a copy of one of the joint's answers late, after the joint's next answer
// rather than right behind the original.
//
// Threads: construct and destroy both on the row's thread; sent() from any thread. The late
// copies' peer is otherwise touched only from its bus callback.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "bus.h"
#include "participant.h"
#include "periodicsender.h"
#include "revadida_faultbench.h"
#include "simbusprotocol.h"

namespace sdofaults {

using SdoData = std::array<uint8_t, 8>;

constexpr uint32_t kRequestIds = 0x600;  // plus the node id: the joint's request identifier
constexpr uint32_t kAnswerIds = 0x580;   // plus the node id: the joint's answer identifier

// An expedited upload request of index:subIndex.
constexpr SdoData upload(uint16_t index, uint8_t subIndex) {
    return {0x40, uint8_t(index), uint8_t(index >> 8), subIndex, 0, 0, 0, 0};
}

// What a sending peer sends: its frames' data in turn on idBase + the joint's node id, one every
// period.
struct PeerFrames {
    uint32_t idBase;
    std::vector<SdoData> data;
    std::chrono::milliseconds period;
};

// Another master's reads, in turn every 10 ms, of the four objects every device has, which the
// library would ask for as markers: the device type 0x1000:0, the identity object's vendor id
// 0x1018:1, the error register 0x1001:0 and the identity object's highest sub-index 0x1018:0.
extern const PeerFrames kMarkerObjectReads;

// Starts sending frames on b's bus into peer.
void startSending(std::optional<simkit::PeriodicSender>& peer, JointBench& b,
                  const PeerFrames& frames);

// Every every-th answer of the joint (counted on its answer identifier) is sent again, once, when
// the joint's next answer has gone out.
class LateCopies : public sim::Participant {
public:
    LateCopies(sim::Bus& bus, uint8_t joint, long every);
    ~LateCopies() override;
    LateCopies(const LateCopies&) = delete;
    LateCopies& operator=(const LateCopies&) = delete;

    // Copies put on the bus so far.
    long sent() const { return sent_; }

    void frameArrived(const simbus::Frame& frame) override;

private:
    sim::Bus& bus_;
    const uint32_t answerId_;
    const long every_;
    sim::Bus::ParticipantId id_;
    long answers_ = 0;
    std::optional<simbus::Frame> held_;  // the copy due behind the joint's next answer
    std::atomic<long> sent_{0};
};

}  // namespace sdofaults
