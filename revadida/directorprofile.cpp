// CiA 402 profile sequences of a Director: fixed series of SDO writes under one hold of the
// device lock, ending at the first write that fails.
#include <chrono>
#include <thread>

#include "coprotocol.h"
#include "director.h"
#include "mastersdoclient.h"
#include "objectaccess.h"

namespace revadida {
namespace {

// Each write's answer window. The whole sequence runs under one hold of _devMutex, so a position
// sequence of ten writes and two pauses keeps every other adapter's caller waiting until it ends.
constexpr uint32_t kStepTimeoutMs = 100;
// Pause after the shutdown write and after the switch-on write in enable(). It is skipped once a
// step has failed.
constexpr auto kEnableGap = std::chrono::milliseconds(50);

// Modes of operation travel as one byte.
constexpr uint8_t kProfilePositionMode = REVADIDA_MODE_PROFILE_POSITION;
constexpr uint8_t kProfileVelocityMode = REVADIDA_MODE_PROFILE_VELOCITY;
constexpr uint8_t kProfileTorqueMode = REVADIDA_MODE_PROFILE_TORQUE;

// These are typed uint16_t so that writeSDO<T> deduces a two-byte controlword write. The last
// three are bits OR'd onto kEnableOperation.
constexpr uint16_t kShutdown = 0x06;
constexpr uint16_t kSwitchOn = 0x07;
constexpr uint16_t kEnableOperation = 0x0F;
constexpr uint16_t kNewSetPoint = 0x10;
constexpr uint16_t kChangeSetImmediately = 0x20;
constexpr uint16_t kRelative = 0x40;

// One sequence: each write runs only while every earlier one succeeded.
class Steps {
public:
    Steps(uint8_t devIndex, uint8_t nodeId) : devIndex_(devIndex), nodeId_(nodeId) {}

    // T, taken from the value's type, sets both the size and the type code. Callers therefore cast
    // literals, such as uint8_t(0), to choose the width on the wire.
    template <class T>
    Steps& write(uint16_t index, T value, const char* failureText) {
        // Once a write has failed, every later write is skipped and never sent. isSuccess logs the
        // failure text of the write that failed.
        if (ok_)
            ok_ = Director::isSuccess(
                writeSDO<T>(devIndex_, nodeId_, index, 0, value, kStepTimeoutMs), failureText);
        return *this;
    }

    // Shutdown, then switch on, each followed by a pause; skipped when the drive is enabled.
    Steps& enable(bool enabled, const char* switchOnFailureText) {
        // A drive the caller reports as enabled gets neither write nor either pause.
        if (enabled) return *this;
        write(CO_INDEX_CONTROLWORD, kShutdown, "setControlword failed");
        pause();
        write(CO_INDEX_CONTROLWORD, kSwitchOn, switchOnFailureText);
        pause();
        return *this;
    }

    // The failure status is the same whichever step failed. Only the logged text tells them apart.
    int status() const { return ok_ ? 0 : kFailed; }

private:
    void pause() {
        if (ok_) std::this_thread::sleep_for(kEnableGap);
    }

    const uint8_t devIndex_;
    const uint8_t nodeId_;
    // Starts true, and stays false from the first failed write on.
    bool ok_ = true;
};

}  // namespace

// sequence() runs with _devMutex held, and std::mutex is not recursive. A step must therefore not
// call a Director method that locks it. Steps calls the free writeSDO for this reason.
template <class Sequence>
int Director::runSequence(Sequence sequence) {
    std::lock_guard<std::mutex> lock(_devMutex);
    if (!address()) return kNotOpen;
    return sequence();
}

int Director::profilePositionControl(uint8_t nodeId, int32_t targetPos, uint32_t profileVelocity,
                                     uint32_t profileAcceleration, uint32_t profileDeceleration,
                                     bool relative, bool immediately, bool enabled) {
    // Example: with relative and immediately set, command is 0x0F|0x40|0x20 = 0x6F. The final
    // write sends 0x6F|0x10 = 0x7F.
    const uint16_t command =
        kEnableOperation | (relative ? kRelative : 0) | (immediately ? kChangeSetImmediately : 0);
    // Capturing by reference is enough because runSequence calls the lambda before returning.
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        // The mode and profile values are written before the controlword changes. The target is
        // written before the new-set-point bit is raised.
        steps.write(CO_INDEX_MODES_OF_OPERATION, kProfilePositionMode, "setOperateMode failed")
            .write(CO_INDEX_SYNC_COUNTER_OVERFLOW, uint8_t(0), "setSyncCounter failed")
            .write(CO_INDEX_PROFILE_VELOCITY, profileVelocity, "setProfileVelocity failed")
            .write(CO_INDEX_PROFILE_ACCELERATION, profileAcceleration,
                   "setProfileAcceleration failed")
            .write(CO_INDEX_PROFILE_DECELERATION, profileDeceleration,
                   "setProfileDeceleration failed")
            .enable(enabled, "setControlwor failed")
            .write(CO_INDEX_CONTROLWORD, command, "setControlword failed")
            .write(CO_INDEX_TARGET_POSITION, targetPos, "setTargetPos failed")
            .write(CO_INDEX_CONTROLWORD, uint16_t(command | kNewSetPoint), "setControlword failed");
        return steps.status();
    });
}

int Director::profileVelocityControl(uint8_t nodeId, int32_t targetVelocity,
                                     uint32_t profileAcceleration, uint32_t profileDeceleration,
                                     bool enabled) {
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        steps.write(CO_INDEX_MODES_OF_OPERATION, kProfileVelocityMode, "setOperateMode failed")
            .write(CO_INDEX_SYNC_COUNTER_OVERFLOW, uint8_t(0), "setSyncCounter failed")
            .write(CO_INDEX_PROFILE_ACCELERATION, profileAcceleration,
                   "setProfileAcceleration failed")
            .write(CO_INDEX_PROFILE_DECELERATION, profileDeceleration,
                   "setProfileDeceleration failed")
            .enable(enabled, "setControlword failed")
            .write(CO_INDEX_TARGET_VELOCITY, targetVelocity, "setTargetVelocity failed")
            .write(CO_INDEX_CONTROLWORD, kEnableOperation, "setControlword failed");
        return steps.status();
    });
}

int Director::profileTorqueControl(uint8_t nodeId, uint16_t torqueSlope, int16_t targetTorque,
                                   bool enabled) {
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        steps.write(CO_INDEX_MODES_OF_OPERATION, kProfileTorqueMode, "setOperateMode failed")
            .write(CO_INDEX_SYNC_COUNTER_OVERFLOW, uint8_t(0), "setSyncCounter failed")
            .write(CO_INDEX_TORQUE_SLOPE, uint32_t(torqueSlope), "setTorqueSlope failed")
            .enable(enabled, "setControlword failed")
            .write(CO_INDEX_TARGET_TORQUE, targetTorque, "setTargetTorque failed")
            .write(CO_INDEX_CONTROLWORD, kEnableOperation, "setControlword failed");
        return steps.status();
    });
}

// Writes the switch-on command whatever the drive's state is. A failure returns kFailed, and 1 is
// returned when the adapter is closed.
int Director::stopControl(uint8_t nodeId) {
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        steps.write(CO_INDEX_CONTROLWORD, kSwitchOn, "setControlword failed");
        return steps.status();
    });
}

}  // namespace revadida
