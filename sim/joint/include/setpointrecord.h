// SetpointRecord: what a joint heard of the set-points a master streams to it, so that a test can
// tell a smooth stream from one that jumps. For each set-point object (0x607A:0 target position,
// 0x60C1:1 interpolation data, 0x60FF:0 target velocity, 0x6071:0 target torque) it keeps how
// many values arrived (by SDO or RPDO), the last one and the largest step between two consecutive
// ones; the same of the positions of the impedance commands (either layout), in steps of their
// 16-bit field. A write of the mode of operation (0x6060), which starts every mode, and the control
// text "setpoints reset" forget it all.
//
// Plain data owned by one SimJoint; the joint's thread (callers serialise as for SimJoint).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace simjoint {

struct SetpointSteps {
    uint64_t count = 0;
    int64_t last = 0;
    uint64_t largestStep = 0;  // 0 until two values arrived
};

class SetpointRecord {
public:
    // A value written into the object; other objects are ignored.
    void heard(uint16_t index, uint8_t subIndex, int64_t value);
    // The position field of an impedance command that arrived.
    void heardImpedancePosition(uint32_t field) { step(&impedance_, field); }
    void reset() {
        steps_ = {};
        impedance_ = {};
    }
    // The record of a set-point object; nullptr for any other object.
    const SetpointSteps* of(uint16_t index, uint8_t subIndex) const;
    const SetpointSteps& impedancePositions() const { return impedance_; }

    // "largest-step=S count=N last=V" of a set-point object.
    static std::string text(const SetpointSteps& steps);

private:
    static int slot(uint16_t index, uint8_t subIndex);
    static void step(SetpointSteps* steps, int64_t value);

    std::array<SetpointSteps, 4> steps_{};
    SetpointSteps impedance_;
};

}  // namespace simjoint
