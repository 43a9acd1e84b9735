/*
 * Bridges a simjoint::SimJoint onto a simulated bus: bus frames are converted and fed to the
 * joint, frames the joint emits are converted back and sent under this participant's id, and each
 * call into the joint holds mutex_ and passes bus time in microseconds.
 */
#include "jointparticipant.h"

#include <cstring>

namespace sim {

namespace {
simjoint::Micros busTime(const Bus& bus) { return simjoint::Micros(int64_t(bus.nowUs())); }
}  // namespace

JointParticipant::JointParticipant(Bus& bus, const simjoint::JointConfig& config, Log log)
    : bus_(bus),
      nodeId_(config.nodeId),
      joint_(config, [this](const simjoint::JointFrame& f) { sendFrame(f); }) {
    if (log) joint_.setLog(std::move(log));
}

JointParticipant::~JointParticipant() { detach(); }

void JointParticipant::attach() {
    if (attached_) return;
    // id_ must be set before powerOn(), because the boot-up frames the joint sends then go out
    // through sendFrame() under id_.
    id_ = bus_.attach(this, "joint " + std::to_string(nodeId_));
    bus_.start(id_, bus_.bitrate());
    attached_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    joint_.powerOn(busTime(bus_));
}

void JointParticipant::detach() {
    if (!attached_) return;
    bus_.detach(id_);
    attached_ = false;
}

std::string JointParticipant::control(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    return joint_.control(command, busTime(bus_));
}

void JointParticipant::frameArrived(const simbus::Frame& frame) {
    // Error frames are dropped; the length is clamped to 8, and the frame's own timestamp, not the
    // current bus time, is the joint's clock.
    if (frame.id & simbus::kIdError) return;
    simjoint::JointFrame f;
    f.id = frame.id & simbus::kIdMask;
    f.extended = frame.id & simbus::kIdExtended;
    f.remote = frame.id & simbus::kIdRemote;
    f.length = frame.len > 8 ? 8 : frame.len;
    std::memcpy(f.data, frame.data, 8);
    std::lock_guard<std::mutex> lock(mutex_);
    joint_.receive(f, simjoint::Micros(int64_t(frame.timestampUs)));
}

void JointParticipant::tick(std::chrono::steady_clock::time_point) {
    std::lock_guard<std::mutex> lock(mutex_);
    joint_.tick(busTime(bus_));
}

void JointParticipant::sendFrame(const simjoint::JointFrame& f) {
    simbus::Frame frame;
    frame.id = f.id | (f.extended ? simbus::kIdExtended : 0) | (f.remote ? simbus::kIdRemote : 0);
    frame.len = f.length;
    std::memcpy(frame.data, f.data, 8);
    bus_.send(id_, frame);
}

}  // namespace sim
