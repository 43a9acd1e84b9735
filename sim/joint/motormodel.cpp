/*
 * Simulates one shaft with Euler steps: applied torque minus viscous and Coulomb friction, divided
 * by inertia, updates velocity and then position. A closed brake, or static friction at
 * standstill, pins the velocity to zero. Temperature relaxes toward ambient plus a rise
 * proportional to the squared load ratio.
 */
#include "motormodel.h"

#include <cmath>

namespace simjoint {

namespace {
constexpr double kStandstillRadPerS = 1e-4;
constexpr double kHeatingAtRatedC = 30.0;  // steady rise at rated torque
constexpr double kThermalTimeS = 60.0;
}  // namespace

// An inertia that is not positive falls back to 0.05, so the division in step never sees zero.
MotorModel::MotorModel(const JointPreset& p)
    : inertia_(p.inertiaKgm2 > 0 ? p.inertiaKgm2 : 0.05),
      viscous_(p.viscousNmsPerRad),
      coulomb_(p.coulombNm),
      ambient_(p.ambientC),
      temperature_(p.ambientC) {}

void MotorModel::step(double dt, double torqueNm, bool braked, double ratedTorqueNm) {
    torque_ = torqueNm;
    const bool staticFrictionHolds =
        std::fabs(velocity_) < kStandstillRadPerS && std::fabs(torqueNm) <= coulomb_;
    if (braked || staticFrictionHolds) {
        velocity_ = 0;
    } else {
        // At exactly zero speed, friction opposes the applied torque. A torque of zero counts as
        // negative.
        const double direction =
            velocity_ != 0 ? (velocity_ > 0 ? 1.0 : -1.0) : (torqueNm > 0 ? 1.0 : -1.0);
        const double friction = viscous_ * velocity_ + coulomb_ * direction;
        const double before = velocity_;
        velocity_ += (torqueNm - friction) / inertia_ * dt;
        // Friction stops the shaft; it never drives it backwards.
        if (before != 0 && (before > 0) != (velocity_ > 0) && std::fabs(torqueNm) <= coulomb_) {
            velocity_ = 0;
        }
    }
    position_ += velocity_ * dt;
    const double load = ratedTorqueNm > 0 ? torqueNm / ratedTorqueNm : 0.0;
    // At rated torque the load is 1 and the target is ambient + 30. Each step closes dt/60 of the
    // gap, so dt = 0.1 closes 1/600 of it.
    const double target = ambient_ + kHeatingAtRatedC * load * load;
    temperature_ += (target - temperature_) * dt / kThermalTimeS;
}

}  // namespace simjoint
