/*
 * Implements the drive's power state machine: a control word is decoded into one device command,
 * which moves the state along the allowed transitions, and stateBits gives the matching status
 * word bits. Fault is left only on a rising edge of bit 7, and a held bit 7 blocks every other
 * command.
 */
#include "drivestatemachine.h"

namespace simjoint {

namespace {

enum class Command {
    Shutdown,
    SwitchOn,
    SwitchOnEnable,
    DisableVoltage,
    QuickStop,
    DisableOperation,
    EnableOperation
};

// The device control commands of bits 0-3 (bit 7 handled apart).
Command decode(uint16_t cw, DriveState state) {
    const bool so = cw & 0x01;
    const bool ev = cw & 0x02;
    const bool qs = cw & 0x04;
    const bool eo = cw & 0x08;
    // Bits are tested in priority order, so a cleared enable-voltage bit wins over all others.
    // Example: 0x0F from ReadyToSwitchOn yields SwitchOnEnable, going straight to
    // OperationEnabled.
    if (!ev) return Command::DisableVoltage;
    if (!qs) return Command::QuickStop;
    if (!so) return Command::Shutdown;
    if (!eo)
        return state == DriveState::OperationEnabled ? Command::DisableOperation
                                                     : Command::SwitchOn;
    return state == DriveState::ReadyToSwitchOn ? Command::SwitchOnEnable
                                                : Command::EnableOperation;
}

}  // namespace

const char* driveStateName(DriveState state) {
    switch (state) {
        case DriveState::SwitchOnDisabled:
            return "switch on disabled";
        case DriveState::ReadyToSwitchOn:
            return "ready to switch on";
        case DriveState::SwitchedOn:
            return "switched on";
        case DriveState::OperationEnabled:
            return "operation enabled";
        case DriveState::QuickStopActive:
            return "quick stop active";
        case DriveState::Fault:
            return "fault";
    }
    return "?";
}

DriveState DriveStateMachine::command(uint16_t controlWord) {
    const bool resetEdge = (controlWord & 0x80) && !(lastControlWord_ & 0x80);
    // The previous word is stored before any early return, so the reset edge is detected correctly
    // on every call.
    lastControlWord_ = controlWord;
    if (state_ == DriveState::Fault) {
        if (resetEdge) state_ = DriveState::SwitchOnDisabled;
        return state_;
    }
    if (controlWord & 0x80)
        return state_;  // fault reset outside the fault state: nothing else happens
    const Command c = decode(controlWord, state_);
    switch (state_) {
        case DriveState::SwitchOnDisabled:
            if (c == Command::Shutdown) state_ = DriveState::ReadyToSwitchOn;
            break;
        case DriveState::ReadyToSwitchOn:
            if (c == Command::SwitchOn) state_ = DriveState::SwitchedOn;
            if (c == Command::SwitchOnEnable) state_ = DriveState::OperationEnabled;
            if (c == Command::DisableVoltage || c == Command::QuickStop)
                state_ = DriveState::SwitchOnDisabled;
            break;
        case DriveState::SwitchedOn:
            if (c == Command::EnableOperation) state_ = DriveState::OperationEnabled;
            if (c == Command::Shutdown) state_ = DriveState::ReadyToSwitchOn;
            if (c == Command::DisableVoltage || c == Command::QuickStop)
                state_ = DriveState::SwitchOnDisabled;
            break;
        case DriveState::OperationEnabled:
            if (c == Command::DisableOperation) state_ = DriveState::SwitchedOn;
            if (c == Command::Shutdown) state_ = DriveState::ReadyToSwitchOn;
            if (c == Command::DisableVoltage) state_ = DriveState::SwitchOnDisabled;
            if (c == Command::QuickStop) state_ = DriveState::QuickStopActive;
            break;
        case DriveState::QuickStopActive:
            // Quick stop is left only by disabling voltage or enabling operation; DriveControl may
            // hold back the latter.
            if (c == Command::DisableVoltage) state_ = DriveState::SwitchOnDisabled;
            if (c == Command::EnableOperation) state_ = DriveState::OperationEnabled;
            break;
        case DriveState::Fault:
            break;
    }
    return state_;
}

uint16_t DriveStateMachine::stateBits() const {
    // Returns the low status word bits that encode each state.
    switch (state_) {
        case DriveState::SwitchOnDisabled:
            return 0x0050;
        case DriveState::ReadyToSwitchOn:
            return 0x0031;
        case DriveState::SwitchedOn:
            return 0x0033;
        case DriveState::OperationEnabled:
            return 0x0037;
        case DriveState::QuickStopActive:
            return 0x0017;
        case DriveState::Fault:
            return 0x0018;
    }
    return 0;
}

}  // namespace simjoint
