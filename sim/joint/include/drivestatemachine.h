// The CiA 402 drive state machine: the state, the transition a control word commands, and the
// state bits of the status word. Pure logic without time; DriveControl owns one and runs the
// motion side effects. Runs on the joint's thread; no lock.
#pragma once

#include <cstdint>

namespace simjoint {

enum class DriveState : uint8_t {
    SwitchOnDisabled,
    ReadyToSwitchOn,
    SwitchedOn,
    OperationEnabled,
    QuickStopActive,
    Fault,
};

const char* driveStateName(DriveState state);

class DriveStateMachine {
public:
    DriveState state() const { return state_; }

    // Applies a control word. Commands that are not valid in the present state are ignored
    // (the state stays); the fault reset acts on the rising edge of bit 7 only.
    DriveState command(uint16_t controlWord);
    // Faults enter the fault state from anywhere; a reset of the drive returns to switch-on
    // disabled; a finished quick stop goes on to switch-on disabled.
    void fault() { state_ = DriveState::Fault; }
    void reset() {
        state_ = DriveState::SwitchOnDisabled;
        lastControlWord_ = 0;
    }
    void quickStopFinished() {
        if (state_ == DriveState::QuickStopActive) state_ = DriveState::SwitchOnDisabled;
    }

    // Bits 0-6 of the status word for the present state (bit 4, voltage enabled, is set: the
    // joint always has its DC link).
    uint16_t stateBits() const;

private:
    DriveState state_ = DriveState::SwitchOnDisabled;
    uint16_t lastControlWord_ = 0;
};

}  // namespace simjoint
