// CiA 402 profile sequences of a Director: fixed series of SDO writes under one hold of the
// device lock, ending at the first write that fails.
#include <chrono>
#include <thread>

#include "director.h"
#include "sdotransfer.h"
#include "transfer.h"

namespace revadida {
namespace {

constexpr uint32_t kStepTimeoutMs = 100;
constexpr auto kEnableGap = std::chrono::milliseconds(50);

constexpr uint16_t kModesOfOperation = 0x6060;
constexpr uint16_t kSyncCounterOverflow = 0x1019;
constexpr uint16_t kProfileVelocity = 0x6081;
constexpr uint16_t kProfileAcceleration = 0x6083;
constexpr uint16_t kProfileDeceleration = 0x6084;
constexpr uint16_t kTorqueSlope = 0x6087;
constexpr uint16_t kControlword = 0x6040;
constexpr uint16_t kTargetPosition = 0x607A;
constexpr uint16_t kTargetVelocity = 0x60FF;
constexpr uint16_t kTargetTorque = 0x6071;

constexpr uint8_t kProfilePositionMode = 1;
constexpr uint8_t kProfileVelocityMode = 3;
constexpr uint8_t kProfileTorqueMode = 4;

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

    template <class T>
    Steps& write(uint16_t index, T value, const char* failureText) {
        if (ok_)
            ok_ = Director::isSuccess(
                writeSDO<T>(devIndex_, nodeId_, index, 0, value, kStepTimeoutMs), failureText);
        return *this;
    }

    // Shutdown, then switch on, each followed by a pause; skipped when the drive is enabled.
    Steps& enable(bool enabled, const char* switchOnFailureText) {
        if (enabled) return *this;
        write(kControlword, kShutdown, "setControlword failed");
        pause();
        write(kControlword, kSwitchOn, switchOnFailureText);
        pause();
        return *this;
    }

    int status() const { return ok_ ? 0 : kFailed; }

private:
    void pause() {
        if (ok_) std::this_thread::sleep_for(kEnableGap);
    }

    const uint8_t devIndex_;
    const uint8_t nodeId_;
    bool ok_ = true;
};

}  // namespace

template <class Sequence>
int Director::runSequence(Sequence sequence) {
    std::lock_guard<std::mutex> lock(_devMutex);
    if (!address()) return kNotOpen;
    return sequence();
}

int Director::profilePositionControl(uint8_t nodeId, int32_t targetPos, uint32_t profileVelocity,
                                     uint32_t profileAcceleration, uint32_t profileDeceleration,
                                     bool relative, bool immediately, bool enabled) {
    const uint16_t command =
        kEnableOperation | (relative ? kRelative : 0) | (immediately ? kChangeSetImmediately : 0);
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        steps.write(kModesOfOperation, kProfilePositionMode, "setOperateMode failed")
            .write(kSyncCounterOverflow, uint8_t(0), "setSyncCounter failed")
            .write(kProfileVelocity, profileVelocity, "setProfileVelocity failed")
            .write(kProfileAcceleration, profileAcceleration, "setProfileAcceleration failed")
            .write(kProfileDeceleration, profileDeceleration, "setProfileDeceleration failed")
            .enable(enabled, "setControlwor failed")
            .write(kControlword, command, "setControlword failed")
            .write(kTargetPosition, targetPos, "setTargetPos failed")
            .write(kControlword, uint16_t(command | kNewSetPoint), "setControlword failed");
        return steps.status();
    });
}

int Director::profileVelocityControl(uint8_t nodeId, int32_t targetVelocity,
                                     uint32_t profileAcceleration, uint32_t profileDeceleration,
                                     bool enabled) {
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        steps.write(kModesOfOperation, kProfileVelocityMode, "setOperateMode failed")
            .write(kSyncCounterOverflow, uint8_t(0), "setSyncCounter failed")
            .write(kProfileAcceleration, profileAcceleration, "setProfileAcceleration failed")
            .write(kProfileDeceleration, profileDeceleration, "setProfileDeceleration failed")
            .enable(enabled, "setControlword failed")
            .write(kTargetVelocity, targetVelocity, "setTargetVelocity failed")
            .write(kControlword, kEnableOperation, "setControlword failed");
        return steps.status();
    });
}

int Director::profileTorqueControl(uint8_t nodeId, uint16_t torqueSlope, int16_t targetTorque,
                                   bool enabled) {
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        steps.write(kModesOfOperation, kProfileTorqueMode, "setOperateMode failed")
            .write(kSyncCounterOverflow, uint8_t(0), "setSyncCounter failed")
            .write(kTorqueSlope, uint32_t(torqueSlope), "setTorqueSlope failed")
            .enable(enabled, "setControlword failed")
            .write(kTargetTorque, targetTorque, "setTargetTorque failed")
            .write(kControlword, kEnableOperation, "setControlword failed");
        return steps.status();
    });
}

int Director::stopControl(uint8_t nodeId) {
    return runSequence([&] {
        Steps steps(devIndex_, nodeId);
        steps.write(kControlword, kSwitchOn, "setControlword failed");
        return steps.status();
    });
}

}  // namespace revadida
