// The joint's CiA 402 drive: the state machine driven by the control word, the modes of
// operation (profile position, velocity and torque, interpolated position, the three cyclic
// synchronous modes and the impedance mode 11), the motor model, and the values it publishes
// into the dictionary (status word, actual and demand values, temperature, encoders, the
// impedance reply words). SimJoint calls it after every write by SDO or RPDO and advances it on
// every tick. Runs on the joint's thread; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "drivestatemachine.h"
#include "jointpreset.h"
#include "jointprotocol.h"
#include "mitframes.h"
#include "motormodel.h"
#include "nmtslave.h"
#include "objectdictionary.h"

namespace simjoint {

class DriveControl {
public:
    // Error code to announce (EMCY); 0 announces that the error was reset.
    using Emergency = std::function<void(uint16_t code)>;

    DriveControl(ObjectDictionary& od, const JointPreset& preset, uint8_t nodeId, Micros now);

    void setEmergency(Emergency fn) { emergency_ = std::move(fn); }

    uint32_t checkWrite(const ObjectEntry& entry, const std::vector<uint8_t>& bytes) const;
    void written(const ObjectEntry& entry, Micros now);
    // Integrates the model up to now and publishes the values.
    void advance(Micros now);
    // A decoded impedance set-point (either layout).
    void mitCommand(const MitSetpoint& setpoint, Micros now);
    MitFeedback mitFeedback() const;
    MitLimits mitLimits() const;

    // The shaft turned by hand to rawCounts (0x6064 without the home offset); the drive, when
    // enabled, holds it there.
    void placeShaft(double rawCounts, Micros now);
    // NMT reset node: the drive returns to switch-on disabled, motion stops.
    void resetDrive(Micros now);
    void raiseFault(uint16_t code);

    DriveState state() const { return machine_.state(); }
    int8_t mode() const { return int8_t(od_.getInt(obj::kModesOfOperation, 0)); }

private:
    void controlWordWritten(uint16_t cw, Micros now);
    void holdHere();
    void step(double dt);
    double torqueLimitNm() const;
    double ratedTorqueNm() const;
    double countsPerRad() const;
    void profilePosition(double dt);
    void profileVelocity(double dt, double target);
    void interpolate();
    void startInterpolation(double targetRaw, Micros now);
    void publish();
    uint16_t statusWord() const;
    void superviseFaults(double dt);
    void trackTargetWindow(double dt);

    ObjectDictionary& od_;
    JointPreset preset_;
    uint8_t nodeId_;
    MotorModel motor_;
    DriveStateMachine machine_;
    Emergency emergency_;
    Micros now_;
    Micros lastStep_;
    uint16_t lastControlWord_ = 0;

    // Demand, in raw position counts (without the home offset) and counts per second.
    double demandPos_ = 0;
    double demandVel_ = 0;
    double demandAcc_ = 0;
    double torqueDemandNm_ = 0;
    double velIntegral_ = 0;
    bool torqueSaturated_ = false;

    // Profile position.
    bool ppMoving_ = false;
    double ppTarget_ = 0;
    bool ppBuffered_ = false;
    double ppBufferedTarget_ = 0;
    bool setpointAck_ = false;
    double inWindowS_ = 0;  // time the target-reached condition has held

    // Interpolated and cyclic synchronous position.
    double interpFrom_ = 0;
    double interpTo_ = 0;
    Micros interpStart_{0};
    double interpPeriodS_ = 0.001;

    // Impedance mode.
    MitSetpoint mit_;
    bool mitValid_ = false;

    // Date unlock for 0x2000, and fault supervision.
    bool dateUnlocked_ = false;
    double overTempS_ = 0;
    double followingErrorS_ = 0;
};

}  // namespace simjoint
