// The joint's motor and gear as one rigid body on the output shaft: inertia, viscous and
// Coulomb friction, a holding brake, and a first-order winding temperature. DriveControl steps
// it with the torque its controllers ask for. Plain value class; the joint's thread only.
#pragma once

#include "jointpreset.h"

namespace simjoint {

class MotorModel {
public:
    explicit MotorModel(const JointPreset& preset);

    // Advances by dt seconds with the given motor torque (Nm, already limited); a closed brake
    // holds the shaft. ratedTorqueNm scales the heating.
    void step(double dt, double torqueNm, bool braked, double ratedTorqueNm);

    // The shaft turned to positionRad by hand, standing still.
    void place(double positionRad) {
        position_ = positionRad;
        velocity_ = 0;
    }

    double positionRad() const { return position_; }
    double velocityRadPerS() const { return velocity_; }
    double torqueNm() const { return torque_; }
    double temperatureC() const { return temperature_; }

private:
    double inertia_;
    double viscous_;
    double coulomb_;
    double ambient_;
    double position_ = 0;
    double velocity_ = 0;
    double torque_ = 0;
    double temperature_;
};

}  // namespace simjoint
