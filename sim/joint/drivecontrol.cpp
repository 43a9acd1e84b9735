/*
 * Simulates one joint's drive: object-dictionary writes are vetted and applied, and a fixed-step
 * integrator moves the motor model under the selected control mode. Each entry point first calls
 * advance, which replays elapsed time in 0.5 ms steps. Each step runs the mode's setpoint
 * generator, then a position or velocity loop, torque limiting, the motor, window tracking and
 * fault supervision. Demand position, velocity and acceleration are shared by these stages;
 * holdHere resets them to the shaft on power-down, fault or mode change. publish mirrors the
 * results, the status word and the packed impedance reply into the dictionary.
 */
#include "drivecontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jointobjects.h"
#include "jointprotocol.h"

namespace simjoint {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStepS = 0.0005;        // integration step
// Catching up after a gap longer than this replays only the last second, so one late call cannot
// run an unbounded number of steps.
constexpr double kMaxCatchUpS = 1.0;     // longer pauses are not replayed
// With kp = J·ω² and kd = 2·J·ω the loop on a pure inertia is critically damped at this bandwidth.
constexpr double kOmega = 60.0;          // bandwidth of the position loop, rad/s
constexpr double kVelocityGain = 120.0;  // velocity loop, 1/s
// A following error must persist this many seconds before it raises a fault.
constexpr double kFollowingErrorS = 0.1;

enum Mode : int8_t {
    kProfilePosition = 1,
    kProfileVelocity = 3,
    kProfileTorque = 4,
    kInterpolated = 7,
    kCyclicPosition = 8,
    kCyclicVelocity = 9,
    kCyclicTorque = 10,
    kImpedance = 11,
};

// Besides the named modes, 0 and the negative values -4, -3 and -2 are accepted; under
// OperationEnabled these fall to step's default branch and hold still.
bool modeSupported(int8_t mode) {
    switch (mode) {
        case -4:
        case -3:
        case -2:
        case 0:
        case 1:
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            return true;
        default:
            return false;
    }
}

double sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

}  // namespace

DriveControl::DriveControl(ObjectDictionary& od, const JointPreset& preset, uint8_t nodeId,
                           Micros now)
    : od_(od), preset_(preset), nodeId_(nodeId), motor_(preset), now_(now), lastStep_(now) {
    publish();
}

// Subindex 2 of kGearRatio is taken as counts per output turn, and 65536 is used when it is zero.
// Example: 65536 counts per turn gives 65536 / 2π ≈ 10430.4 counts per rad.
double DriveControl::countsPerRad() const {
    const double cpt = double(od_.getUInt(obj::kGearRatio, 2));
    return (cpt > 0 ? cpt : 65536.0) / (2.0 * kPi);
}

// Rated torque is stored in hundredths of a newton metre, so 150 means 1.5 Nm.
double DriveControl::ratedTorqueNm() const {
    return double(od_.getUInt(obj::kRatedTorque, 0)) * 0.01;
}

// Max torque is in thousandths of rated torque, and its sign is ignored. Example: 2000 with 1.5 Nm
// rated gives a 3.0 Nm limit.
double DriveControl::torqueLimitNm() const {
    return std::fabs(double(od_.getInt(obj::kMaxTorque, 0))) / 1000.0 * ratedTorqueNm();
}

// Returns 0 to accept a write, otherwise an abort code; the dictionary is not changed here. For
// kServoParameters only subindex 0 is checked and must be 2. kDateCode writes need the unlock set
// by the immediately preceding write.
uint32_t DriveControl::checkWrite(const ObjectEntry& entry,
                                  const std::vector<uint8_t>& bytes) const {
    const int64_t value = decodeInt(entry.type, bytes);
    switch (entry.index) {
        case obj::kModesOfOperation:
            return modeSupported(int8_t(value)) ? 0 : abort_code::kValueRange;
        case obj::kErrorHistory:
            return value == 0 ? 0 : abort_code::kValueRange;
        case obj::kServoParameters:
            return entry.subIndex != 0 || value == 2 ? 0 : abort_code::kValueRange;
        case obj::kDateCode:
            return dateUnlocked_ ? 0 : abort_code::kDeviceState;
        case obj::kBrake:
            return entry.subIndex == 1 && value > 1 ? abort_code::kValueRange : 0;
        case obj::kInterpolationPeriod:
            return entry.subIndex == 1 && value == 0 ? abort_code::kValueRange : 0;
        default:
            return 0;
    }
}

void DriveControl::written(const ObjectEntry& entry, Micros now) {
    // Time is advanced before the write takes effect, so the elapsed interval is simulated under
    // the old setpoints.
    advance(now);
    const int64_t value = decodeInt(entry.type, entry.value);
    // Any write other than the unlock ends the date unlock.
    const bool unlockWrite = entry.index == obj::kDateUnlock;
    switch (entry.index) {
        case obj::kControlWord:
            controlWordWritten(uint16_t(value), now);
            break;
        case obj::kModesOfOperation:
            od_.setInt(obj::kModesOfOperationDisplay, 0, value);
            // Switching mode while enabled restarts from the current shaft position, so the new
            // mode never inherits stale demands.
            if (machine_.state() == DriveState::OperationEnabled) holdHere();
            break;
        case obj::kTargetPosition:
            // Targets arrive in user units, and subtracting the home offset converts them to raw
            // counts.
            if (mode() == kCyclicPosition) {
                startInterpolation(double(int32_t(value)) - double(od_.getInt(obj::kHomeOffset, 0)),
                                   now);
            }
            break;
        case obj::kInterpolationData:
            // Interpolated data is only taken while control word bit 4 is set.
            if (mode() == kInterpolated && (lastControlWord_ & 0x10)) {
                startInterpolation(double(int32_t(value)) - double(od_.getInt(obj::kHomeOffset, 0)),
                                   now);
            }
            break;
        case obj::kErrorHistory:
            for (uint8_t k = 1; k <= 10; ++k) od_.setInt(obj::kErrorHistory, k, 0);
            break;
        case obj::kDateUnlock:
            dateUnlocked_ = uint32_t(value) == kDateUnlockCode;
            break;
        case obj::kEncoderAlignment:
            if (uint32_t(value) == kAlignStartCode) {
                const uint32_t offset =
                    uint32_t(std::llround(motor_.positionRad() / (2 * kPi) * 65536.0)) & 0xFFFF;
                od_.setInt(obj::kEncoderAlignment, 0, kAlignedMark | offset);
            } else if (uint32_t(value) == kAlignClearCode) {
                od_.setInt(obj::kEncoderAlignment, 0, 0);
            }
            break;
        default:
            break;
    }
    // The unlock therefore survives only until the next write, and checkWrite runs before that
    // write clears it.
    if (!unlockWrite) dateUnlocked_ = false;
    publish();
}

void DriveControl::placeShaft(double rawCounts, Micros now) {
    advance(now);
    // Raw counts are converted to radians and the demand is then reset, so the loops do not pull
    // the shaft back to where it was.
    motor_.place(rawCounts / countsPerRad());
    holdHere();
    publish();
}

// Makes every demand and generator state match the current shaft, with zero velocity,
// acceleration, torque and integral, and cancels pending moves and impedance setpoints.
void DriveControl::holdHere() {
    demandPos_ = motor_.positionRad() * countsPerRad();
    demandVel_ = 0;
    demandAcc_ = 0;
    torqueDemandNm_ = 0;
    velIntegral_ = 0;
    ppMoving_ = false;
    ppBuffered_ = false;
    ppTarget_ = demandPos_;
    interpFrom_ = interpTo_ = demandPos_;
    mitValid_ = false;
    inWindowS_ = 0;
}

void DriveControl::controlWordWritten(uint16_t cw, Micros now) {
    const DriveState before = machine_.state();
    // With a quick-stop option below 5, an enable-operation command is not passed on while quick
    // stop is active. The drive then leaves quick stop only once step finishes the stop.
    const bool quickStopReturn = (cw & 0x0F) == 0x0F && before == DriveState::QuickStopActive;
    const int64_t quickStopOption = od_.getInt(obj::kQuickStopOption, 0);
    if (!(quickStopReturn && quickStopOption < 5)) machine_.command(cw);
    const DriveState after = machine_.state();
    // Leaving fault clears the error code and register and sends an emergency with code 0.
    if (before == DriveState::Fault && after != DriveState::Fault) {
        od_.setInt(obj::kErrorCode, 0, 0);
        od_.setInt(obj::kErrorRegister, 0, 0);
        if (emergency_) emergency_(0);
    }
    // Entering OperationEnabled starts from the present shaft position.
    if (after == DriveState::OperationEnabled && before != DriveState::OperationEnabled) holdHere();
    // With option 0 the quick stop ends at once, without any ramp.
    if (after == DriveState::QuickStopActive && before == DriveState::OperationEnabled &&
        quickStopOption == 0) {
        machine_.quickStopFinished();
    }

    const bool bit4Rising = (cw & 0x10) && !(lastControlWord_ & 0x10);
    // The setpoint acknowledge drops whenever bit 4 is low and is raised only by a taken setpoint
    // below.
    if (!(cw & 0x10)) setpointAck_ = false;
    if (after == DriveState::OperationEnabled && mode() == kProfilePosition && bit4Rising) {
        double target =
            double(od_.getInt(obj::kTargetPosition, 0)) - double(od_.getInt(obj::kHomeOffset, 0));
        // With bit 6 set the target is relative to the last commanded target (the buffered one if
        // present), and the home offset is not subtracted.
        if (cw & 0x40)
            target = (ppBuffered_ ? ppBufferedTarget_ : ppTarget_) +
                     double(od_.getInt(obj::kTargetPosition, 0));
        const int64_t minPos = od_.getInt(obj::kPositionLimit, 1);
        const int64_t maxPos = od_.getInt(obj::kPositionLimit, 2);
        // Limits are in user units, so the offset is subtracted before clamping raw targets; an
        // empty or inverted range disables clamping.
        if (minPos < maxPos) {
            const double offset = double(od_.getInt(obj::kHomeOffset, 0));
            target = std::clamp(target, double(minPos) - offset, double(maxPos) - offset);
        }
        // Bit 5 or an idle profile replaces the target at once. Otherwise one target is buffered,
        // and a further setpoint while the buffer is full is dropped without acknowledge.
        if ((cw & 0x20) || !ppMoving_) {
            ppTarget_ = target;
            ppMoving_ = true;
            ppBuffered_ = false;
            setpointAck_ = true;
        } else if (!ppBuffered_) {
            ppBufferedTarget_ = target;
            ppBuffered_ = true;
            setpointAck_ = true;
        }
        inWindowS_ = 0;
    }
    if (after == DriveState::OperationEnabled && mode() == kInterpolated && bit4Rising) {
        // A rising bit 4 in interpolated mode restarts interpolation from the present demand, with
        // no motion until data arrives.
        interpFrom_ = interpTo_ = demandPos_;
        interpStart_ = now;
    }
    lastControlWord_ = cw;
}

void DriveControl::startInterpolation(double targetRaw, Micros now) {
    // Period in seconds is mantissa (subindex 1) times ten to the exponent (subindex 2), and 1 ms
    // is used if that is not positive. Example: 2 and -3 give 2 ms.
    const double period = double(od_.getUInt(obj::kInterpolationPeriod, 1)) *
                          std::pow(10.0, double(od_.getInt(obj::kInterpolationPeriod, 2)));
    interpPeriodS_ = period > 0 ? period : 0.001;
    interpFrom_ = demandPos_;
    interpTo_ = targetRaw;
    interpStart_ = now;
}

void DriveControl::interpolate() {
    // now_ is the end time of the current integration step, so the setpoint moves within one
    // communication period.
    const double elapsed = std::chrono::duration<double>(now_ - interpStart_).count();
    const double share = std::clamp(elapsed / interpPeriodS_, 0.0, 1.0);
    demandPos_ = interpFrom_ + (interpTo_ - interpFrom_) * share;
    // Moves linearly from interpFrom_ to interpTo_ over one period, then holds the target with
    // zero velocity until the next setpoint.
    demandVel_ = share < 1.0 ? (interpTo_ - interpFrom_) / interpPeriodS_ : 0.0;
    demandAcc_ = 0;
}

void DriveControl::profilePosition(double dt) {
    const bool halt = lastControlWord_ & 0x100;
    const double acc = std::max(1.0, double(od_.getUInt(obj::kProfileAcceleration, 0)));
    const double dec = std::max(1.0, double(od_.getUInt(obj::kProfileDeceleration, 0)));
    double vmax = double(od_.getUInt(obj::kProfileVelocity, 0));
    const double cap = double(od_.getUInt(obj::kMaxProfileVelocity, 0));
    if (cap > 0) vmax = std::min(vmax, cap);
    // With no move or with halt (bit 8), the demand ramps to zero velocity. Once stopped under
    // halt the target is set to the stop point, so releasing halt ends the move there rather than
    // resuming.
    if (!ppMoving_ || halt) {
        profileVelocity(dt, 0.0);
        if (demandVel_ == 0 && ppMoving_ && halt) ppTarget_ = demandPos_;
        return;
    }
    const double distance = ppTarget_ - demandPos_;
    const double dir = sign(distance);
    double speed = demandVel_ * dir;  // positive when moving toward the target
    const double before = demandVel_;
    // Moving away from the target first decelerates to zero before turning around.
    if (speed < 0) {
        speed = std::min(0.0, speed + dec * dt);
    } else {
        // Speed from which deceleration dec just stops at the target. Example: dec 1000 counts/s²
        // and 200 counts to go gives about 632 counts/s.
        const double allowed = std::sqrt(2.0 * dec * std::fabs(distance));
        speed = std::min({speed + acc * dt, vmax, allowed});
    }
    demandVel_ = speed * dir;
    demandPos_ += demandVel_ * dt;
    demandAcc_ = (demandVel_ - before) / dt;
    // Arrival is within half a count or when the step overshot (direction flipped), and the demand
    // snaps exactly onto the target; a buffered target then starts at once.
    if (std::fabs(ppTarget_ - demandPos_) < 0.5 || sign(ppTarget_ - demandPos_) != dir) {
        demandPos_ = ppTarget_;
        demandVel_ = 0;
        demandAcc_ = 0;
        ppMoving_ = false;
        if (ppBuffered_) {
            ppBuffered_ = false;
            ppTarget_ = ppBufferedTarget_;
            ppMoving_ = true;
        }
    }
}

void DriveControl::profileVelocity(double dt, double target) {
    const double acc = std::max(1.0, double(od_.getUInt(obj::kProfileAcceleration, 0)));
    const double dec = std::max(1.0, double(od_.getUInt(obj::kProfileDeceleration, 0)));
    const double cap = double(od_.getUInt(obj::kMaxProfileVelocity, 0));
    if (cap > 0) target = std::clamp(target, -cap, cap);
    const double before = demandVel_;
    // Acceleration applies only when speed grows in the same direction. Slowing down or reversing
    // uses deceleration. Example: demand 100 with target -50 uses dec.
    const bool speedingUp =
        std::fabs(target) > std::fabs(demandVel_) && sign(target) * sign(demandVel_) >= 0;
    const double rate = speedingUp ? acc : dec;
    const double delta = target - demandVel_;
    // The velocity changes by at most rate·dt per step, so it reaches the target without
    // overshoot.
    demandVel_ += std::clamp(delta, -rate * dt, rate * dt);
    demandPos_ += demandVel_ * dt;
    demandAcc_ = (demandVel_ - before) / dt;
}

void DriveControl::step(double dt) {
    const double cpr = countsPerRad();
    const double inertia = preset_.inertiaKgm2;
    const double limit = torqueLimitNm();
    const DriveState state = machine_.state();
    double torque = 0;
    bool positionLoop = false;
    bool velocityLoop = false;

    if (state == DriveState::QuickStopActive) {
        const double qsDec = std::max(1.0, double(od_.getUInt(obj::kQuickStopDeceleration, 0)));
        const double before = demandVel_;
        // Velocity ramps toward zero at the quick-stop deceleration while position keeps
        // integrating.
        demandVel_ -= std::clamp(demandVel_, -qsDec * dt, qsDec * dt);
        demandPos_ += demandVel_ * dt;
        demandAcc_ = (demandVel_ - before) / dt;
        velocityLoop = true;
        // The stop completes only when the demand is zero and the shaft has nearly stopped;
        // options 5 and up stay in quick stop.
        if (demandVel_ == 0 && std::fabs(motor_.velocityRadPerS()) < 1e-3 &&
            od_.getInt(obj::kQuickStopOption, 0) < 5) {
            machine_.quickStopFinished();
        }
    } else if (state == DriveState::OperationEnabled) {
        switch (mode()) {
            case kProfilePosition:
                profilePosition(dt);
                positionLoop = true;
                break;
            case kProfileVelocity:
                profileVelocity(dt, (lastControlWord_ & 0x100)
                                        ? 0.0
                                        : double(int32_t(od_.getInt(obj::kTargetVelocity, 0))));
                velocityLoop = true;
                break;
            case kProfileTorque: {
                const double target =
                    (lastControlWord_ & 0x100)
                        ? 0.0
                        : double(od_.getInt(obj::kTargetTorque, 0)) / 1000.0 * ratedTorqueNm();
                const double slope =
                    double(od_.getUInt(obj::kTorqueSlope, 0)) / 1000.0 * ratedTorqueNm();
                const double delta = target - torqueDemandNm_;
                // A zero slope applies the target torque in one step.
                torqueDemandNm_ += slope > 0 ? std::clamp(delta, -slope * dt, slope * dt) : delta;
                torque = torqueDemandNm_;
                break;
            }
            case kInterpolated:
                if (lastControlWord_ & 0x10) interpolate();
                positionLoop = true;
                break;
            case kCyclicPosition:
                interpolate();
                positionLoop = true;
                break;
            case kCyclicVelocity:
                demandVel_ = double(int32_t(od_.getInt(obj::kTargetVelocity, 0)));
                demandPos_ += demandVel_ * dt;
                demandAcc_ = 0;
                velocityLoop = true;
                break;
            case kCyclicTorque:
                torqueDemandNm_ =
                    double(od_.getInt(obj::kTargetTorque, 0)) / 1000.0 * ratedTorqueNm();
                torque = torqueDemandNm_;
                break;
            case kImpedance:
                if (mitValid_) {
                    // Position is compared in user-unit radians, with the home offset added before
                    // dividing by counts per radian. The setpoint is only active after mitCommand;
                    // until then torque stays zero.
                    const double pos =
                        (motor_.positionRad() * cpr + double(od_.getInt(obj::kHomeOffset, 0))) /
                        cpr;
                    torque = mit_.kp * (mit_.pos - pos) +
                             mit_.kd * (mit_.vel - motor_.velocityRadPerS()) + mit_.tor;
                    const MitLimits l = mitLimits();
                    if (l.tMax > l.tMin)
                        torque = std::clamp(torque, double(l.tMin), double(l.tMax));
                }
                // Demands follow the actual shaft so a later mode switch or fault check sees no
                // error.
                demandPos_ = motor_.positionRad() * cpr;
                demandVel_ = motor_.velocityRadPerS() * cpr;
                break;
            default:  // no mode, or one of the joint's own service modes: hold still
                positionLoop = true;
                break;
        }
    }

    if (positionLoop) {
        const double kp = inertia * kOmega * kOmega;
        const double kd = 2.0 * inertia * kOmega;
        // The acceleration feed-forward J·a supplies the torque the profile needs, so the PD terms
        // only correct errors. Demands are in counts, so they are divided by counts per radian.
        torque = kp * (demandPos_ / cpr - motor_.positionRad()) +
                 kd * (demandVel_ / cpr - motor_.velocityRadPerS()) + inertia * demandAcc_ / cpr;
    } else if (velocityLoop) {
        const double error = demandVel_ / cpr - motor_.velocityRadPerS();
        velIntegral_ += error * dt;
        // The integral is clamped to ±1 rad so a long saturation cannot wind it up.
        velIntegral_ = std::clamp(velIntegral_, -1.0, 1.0);
        torque =
            inertia * kVelocityGain * (error + 20.0 * velIntegral_) + inertia * demandAcc_ / cpr;
    }
    // The saturation flag is taken before clamping, and statusWord reports it.
    torqueSaturated_ = std::fabs(torque) > limit;
    torque = std::clamp(torque, -limit, limit);
    // Only OperationEnabled and QuickStopActive produce torque.
    if (state != DriveState::OperationEnabled && state != DriveState::QuickStopActive) torque = 0;

    const bool powered =
        state == DriveState::OperationEnabled || state == DriveState::QuickStopActive;
    // Unpowered, the brake holds unless brake subindex 1 is 1, which keeps it released.
    const bool braked = !powered && od_.getUInt(obj::kBrake, 1) != 1;
    motor_.step(dt, torque, braked, ratedTorqueNm());
    // Unpowered, the demand keeps following the shaft, so enabling later causes no jump.
    if (!powered) holdHere();
    trackTargetWindow(dt);
    superviseFaults(dt);
}

void DriveControl::trackTargetWindow(double dt) {
    const double cpr = countsPerRad();
    const bool velocityMode = mode() == kProfileVelocity;
    const double window =
        double(od_.getUInt(velocityMode ? obj::kVelocityWindow : obj::kPositionWindow, 0));
    // Profile velocity compares speed to the target velocity, and every other mode compares
    // position to ppTarget_. Both are in counts.
    const double error = velocityMode
                             ? std::fabs(motor_.velocityRadPerS() * cpr -
                                         double(int32_t(od_.getInt(obj::kTargetVelocity, 0))))
                             : std::fabs(ppTarget_ - motor_.positionRad() * cpr);
    // The in-window time restarts from zero after any sample outside the window or when not
    // enabled.
    if (machine_.state() == DriveState::OperationEnabled && error <= window) {
        inWindowS_ += dt;
    } else {
        inWindowS_ = 0;
    }
}

void DriveControl::superviseFaults(double dt) {
    if (machine_.state() == DriveState::Fault) return;
    // Subindex 2 holds the temperature limit, and subindex 3 holds how many milliseconds it may be
    // exceeded before faulting.
    const double limit = double(od_.getInt(obj::kTemperature, 2));
    if (motor_.temperatureC() > limit) {
        overTempS_ += dt;
        if (overTempS_ * 1000.0 >= double(od_.getUInt(obj::kTemperature, 3)))
            raiseFault(emcy::kOverTemperature);
    } else {
        overTempS_ = 0;
    }
    const double window = double(od_.getUInt(obj::kFollowingErrorWindow, 0));
    const bool positionMode =
        mode() == kProfilePosition || mode() == kCyclicPosition || mode() == kInterpolated;
    const double error = demandPos_ - motor_.positionRad() * countsPerRad();
    // Following error is only checked in position modes with a nonzero window, and must last
    // kFollowingErrorS continuously.
    if (machine_.state() == DriveState::OperationEnabled && positionMode && window > 0 &&
        std::fabs(error) > window) {
        followingErrorS_ += dt;
        if (followingErrorS_ >= kFollowingErrorS) raiseFault(emcy::kFollowingError);
    } else {
        followingErrorS_ = 0;
    }
}

void DriveControl::advance(Micros now) {
    // Non-increasing time stamps are ignored, so time never runs backwards and a repeated stamp
    // runs no step.
    if (now <= lastStep_) return;  // frames may carry a time stamp just before the last tick
    double remaining = std::chrono::duration<double>(now - lastStep_).count();
    lastStep_ = now;
    remaining = std::min(remaining, kMaxCatchUpS);
    const Micros end = now;
    // Steps are laid out backward from now, so a capped catch-up still ends at the present.
    // Example: a 1.2 ms gap runs steps of 0.5, 0.5 and 0.2 ms.
    Micros t = now - Micros(int64_t(remaining * 1e6));
    // The tiny threshold stops floating-point residue from adding a near-zero step.
    while (remaining > 1e-9) {
        const double dt = std::min(kStepS, remaining);
        t += Micros(int64_t(dt * 1e6));
        now_ = t < end ? t : end;
        step(dt);
        remaining -= dt;
    }
    now_ = now;
    publish();
}

void DriveControl::mitCommand(const MitSetpoint& setpoint, Micros now) {
    advance(now);
    mit_ = setpoint;
    mitValid_ = true;
}

MitLimits DriveControl::mitLimits() const {
    MitLimits l;
    // The ten limits are read from consecutive objects starting at kImpedanceLimits, in this field
    // order, from subindex 0.
    float* fields[obj::kImpedanceLimitCount] = {&l.pMin,  &l.pMax,  &l.vMin,  &l.vMax, &l.kpMin,
                                                &l.kpMax, &l.kdMin, &l.kdMax, &l.tMin, &l.tMax};
    for (uint16_t k = 0; k < obj::kImpedanceLimitCount; ++k)
        *fields[k] = od_.getReal(uint16_t(obj::kImpedanceLimits + k), 0);
    return l;
}

MitFeedback DriveControl::mitFeedback() const {
    const double cpr = countsPerRad();
    MitFeedback fb;
    fb.pos = float((motor_.positionRad() * cpr + double(od_.getInt(obj::kHomeOffset, 0))) / cpr);
    fb.vel = float(motor_.velocityRadPerS());
    fb.tor = float(motor_.torqueNm());
    // Temperature is rounded and clamped to the int8 range, −128 to 127.
    fb.temperatureC = int8_t(std::clamp(std::lround(motor_.temperatureC()), -128L, 127L));
    fb.error = machine_.state() == DriveState::Fault ? 1 : 0;
    return fb;
}

void DriveControl::resetDrive(Micros now) {
    advance(now);
    machine_.reset();
    lastControlWord_ = 0;
    setpointAck_ = false;
    // Clearing the stored control word means a later write of the previous value is processed as a
    // fresh command.
    od_.setInt(obj::kControlWord, 0, 0);
    holdHere();
    publish();
}

void DriveControl::raiseFault(uint16_t code) {
    machine_.fault();
    holdHere();
    od_.setInt(obj::kErrorCode, 0, code);
    od_.setInt(obj::kErrorRegister, 0, 0x01);
    // Newest code goes to subindex 1 and older ones shift up, with at most ten kept. Example: with
    // 3 stored, entries 3→4, 2→3 and 1→2 move, then the code is written at 1 and the count becomes
    // 4.
    const int64_t count = std::min<int64_t>(od_.getInt(obj::kErrorHistory, 0) + 1, 10);
    for (uint8_t k = uint8_t(count); k > 1; --k)
        od_.setInt(obj::kErrorHistory, k, od_.getInt(obj::kErrorHistory, uint8_t(k - 1)));
    od_.setInt(obj::kErrorHistory, 1, code);
    od_.setInt(obj::kErrorHistory, 0, count);
    if (emergency_) emergency_(code);
    publish();
}

uint16_t DriveControl::statusWord() const {
    // Bits from the state machine are combined with 0x0200, which is always set.
    uint16_t sw = machine_.stateBits() | 0x0200;  // remote: the bus controls the drive
    const DriveState state = machine_.state();
    const double cpr = countsPerRad();
    const double actual = motor_.positionRad() * cpr;
    if (torqueSaturated_ && state == DriveState::OperationEnabled) sw |= 0x0800;
    // In quick stop, 0x0400 is set once the demand has ramped to zero.
    if (state == DriveState::QuickStopActive && demandVel_ == 0) sw |= 0x0400;
    // The mode-specific bits below are reported only while operation is enabled.
    if (state != DriveState::OperationEnabled) return sw;
    switch (mode()) {
        case kProfilePosition:
            // In profile position, 0x0400 needs an idle profile and the in-window time to reach
            // the window time (milliseconds). 0x2000 is set when the demand-to-actual gap exceeds
            // a nonzero following-error window.
            if (!ppMoving_ &&
                inWindowS_ * 1000.0 >= double(od_.getUInt(obj::kPositionWindowTime, 0)))
                sw |= 0x0400;
            if (setpointAck_) sw |= 0x1000;
            if (std::fabs(demandPos_ - actual) >
                    double(od_.getUInt(obj::kFollowingErrorWindow, 0)) &&
                od_.getUInt(obj::kFollowingErrorWindow, 0) > 0)
                sw |= 0x2000;
            break;
        case kProfileVelocity:
            if (inWindowS_ * 1000.0 >= double(od_.getUInt(obj::kVelocityWindowTime, 0)))
                sw |= 0x0400;
            if (std::fabs(motor_.velocityRadPerS() * cpr) <=
                double(od_.getUInt(obj::kVelocityThreshold, 0)))
                sw |= 0x1000;
            break;
        case kProfileTorque:
            // In profile torque, 0x0400 is set once the ramped torque demand equals the target
            // torque.
            if (std::fabs(torqueDemandNm_ - double(od_.getInt(obj::kTargetTorque, 0)) / 1000.0 *
                                                ratedTorqueNm()) < 1e-6)
                sw |= 0x0400;
            break;
        case kInterpolated:
            if (lastControlWord_ & 0x10) sw |= 0x1000;
            break;
        case kCyclicPosition:
        case kCyclicVelocity:
        case kCyclicTorque:
            sw |= 0x1000;
            break;
        case kImpedance:
            if (mitValid_) sw |= 0x1000;
            break;
        default:
            break;
    }
    return sw;
}

void DriveControl::publish() {
    const double cpr = countsPerRad();
    const int64_t offset = od_.getInt(obj::kHomeOffset, 0);
    const double raw = motor_.positionRad() * cpr;
    const double rated = ratedTorqueNm();
    const double load = rated > 0 ? motor_.torqueNm() / rated : 0.0;
    const bool positionMode =
        mode() == kProfilePosition || mode() == kCyclicPosition || mode() == kInterpolated;
    const DriveState state = machine_.state();

    // Actual and demand positions are reported in user units, raw counts plus the home offset.
    od_.setInt(obj::kPositionActual, 0, int64_t(std::llround(raw)) + offset);
    od_.setInt(obj::kVelocityActual, 0, std::llround(motor_.velocityRadPerS() * cpr));
    od_.setInt(obj::kPositionDemand, 0, int64_t(std::llround(demandPos_)) + offset);
    od_.setInt(obj::kVelocityDemand, 0, std::llround(demandVel_));
    od_.setInt(obj::kFollowingErrorActual, 0, positionMode ? std::llround(demandPos_ - raw) : 0);
    // Torque and current both report load in thousandths of rated torque; with no rated torque,
    // load is zero.
    od_.setInt(obj::kTorqueActual, 0, std::llround(load * 1000.0));
    od_.setInt(obj::kCurrentActual, 0, std::llround(load * 1000.0));
    od_.setInt(obj::kTorqueDemand, 0,
               rated > 0 ? std::llround(torqueDemandNm_ / rated * 1000.0) : 0);
    od_.setInt(obj::kDcLinkVoltage, 0,
               std::llround(preset_.busVoltageMv - 300.0 * std::fabs(load)));
    od_.setInt(obj::kTemperature, 1, std::lround(motor_.temperatureC()));
    // The overload value grows with the square of load (100 at rated torque) and is capped at
    // 65535.
    od_.setInt(obj::kI2tOverloadValue, 0, std::llround(std::min(load * load * 100.0, 65535.0)));
    const double turns = motor_.positionRad() / (2.0 * kPi);
    // Both encoders wrap at 16 bits per turn; the motor encoder turns gear-ratio times faster than
    // the output.
    od_.setInt(obj::kMotorEncoder, 0,
               int64_t(std::llround(turns * double(preset_.gearRatio) * 65536.0)) & 0xFFFF);
    od_.setInt(obj::kOutputEncoder, 0, int64_t(std::llround(turns * 65536.0)) & 0xFFFF);
    od_.setReal(obj::kShaftTorque, 0, float(motor_.torqueNm()));
    const bool powered =
        state == DriveState::OperationEnabled || state == DriveState::QuickStopActive;
    // Brake subindex 2 reads 1 while powered or when subindex 1 holds the brake released, and 0
    // when it grips.
    od_.setInt(obj::kBrake, 2, powered || od_.getUInt(obj::kBrake, 1) == 1 ? 1 : 0);
    od_.setInt(obj::kStatusWord, 0, statusWord());

    uint8_t reply[8];
    encodeCanopenReply(nodeId_, mitFeedback(), mitLimits(), reply);
    // The 8-byte reply is packed little-endian into two 32-bit objects, and byte 3 is widened
    // first so the shift by 24 cannot overflow an int.
    od_.setInt(obj::kImpedanceReply1, 0,
               int64_t(reply[0] | reply[1] << 8 | reply[2] << 16 | uint32_t(reply[3]) << 24));
    od_.setInt(obj::kImpedanceReply2, 0,
               int64_t(reply[4] | reply[5] << 8 | reply[6] << 16 | uint32_t(reply[7]) << 24));
}

}  // namespace simjoint
