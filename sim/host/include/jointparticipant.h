// One simulated joint (sim/joint, vk_simjoint) attached to a simulated bus as an in-process
// participant: bus frames in, the joint's frames out on the same bus, the bus tick as its clock
// (microseconds since the simulator started).
//
// Threads: the bus thread runs frameArrived() and tick(); control() comes from the simulator's
// event loop or main. mutex_ guards the joint; the joint's frames are sent while it is held,
// which never blocks on the bus thread, and control() sends nothing.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "bus.h"
#include "participant.h"
#include "simjoint.h"

namespace sim {

class JointParticipant : public Participant {
public:
    using Log = std::function<void(const std::string&)>;

    JointParticipant(Bus& bus, const simjoint::JointConfig& config, Log log);
    ~JointParticipant() override;  // detaches

    // Attaches and starts at the bus's rate, then powers the joint on (boot-up).
    void attach();
    void detach();

    uint8_t nodeId() const { return nodeId_; }
    // A fault command of jointfaults.h; "" when applied, else the reason.
    std::string control(const std::string& command);
    // Runs look(joint) under the joint's lock, for tests that check what the joint holds.
    // look must not send or wait on the bus.
    template <class Look>
    auto inspect(Look look) {
        std::lock_guard<std::mutex> lock(mutex_);
        return look(static_cast<const simjoint::SimJoint&>(joint_));
    }

    void frameArrived(const simbus::Frame& frame) override;
    void tick(std::chrono::steady_clock::time_point now) override;

private:
    void sendFrame(const simjoint::JointFrame& frame);

    Bus& bus_;
    const uint8_t nodeId_;
    Bus::ParticipantId id_ = 0;
    bool attached_ = false;
    std::mutex mutex_;
    simjoint::SimJoint joint_;
};

}  // namespace sim
