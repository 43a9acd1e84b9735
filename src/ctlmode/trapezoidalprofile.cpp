#include "trapezoidalprofile.h"

#include <cmath>
#include <limits>

#include "paramconversion.h"

using paramconversion::toFloat;

namespace {

// Zero counts as positive.
double signOf(double x) { return x >= 0 ? 1.0 : -1.0; }

}  // namespace

void TrapezoidalProfile::plan(float target, float start, float startVelocity, float maxVelocity,
                              float acceleration, float deceleration) {
    start_ = start;
    target_ = target;
    startVelocity_ = startVelocity;
    const float distance = target - start;
    const double d = distance;
    const double v0 = startVelocity;
    const double acc = acceleration;
    const double dec = deceleration;

    // Head for the target from where the joint would stand if it braked at once.
    const double dir = d - signOf(v0) * v0 * v0 / (dec + dec) < 0 ? -1.0 : 1.0;
    double a1 = acc * dir;
    const double a3 = dec * -dir;
    double vc = double(maxVelocity) * dir;
    // Already faster than the cruise velocity in the direction of travel: phase 1 brakes.
    if (vc * dir < v0 * dir) a1 = acc * -dir;
    double t1 = (vc - v0) / a1;
    double t2 = 0;
    double t3 = -vc / a3;
    const float withoutCruise = toFloat(0.5 * t3 * vc + (v0 + vc) * (t1 * 0.5));
    const double s = withoutCruise;

    if (s * dir <= d * dir) {
        // A cruise velocity of 0 never covers the rest: the cruise lasts for ever (also where
        // nothing is left to cover, which would otherwise divide 0 by 0).
        t2 = vc != 0 ? (d - s) / vc : std::numeric_limits<double>::infinity();
    } else {
        // Triangle: the peak velocity stays below the cruise velocity.
        double x = (v0 * v0 * a3 + 2.0 * a1 * a3 * d) / (a3 - a1);
        // Negative, or not finite where braking and deceleration are equal (a3 == a1).
        if (!(x > 0) || !std::isfinite(x)) x = 0;
        vc = std::sqrt(x) * dir;
        t1 = (vc - v0) / a1;
        if (!(t1 > 0)) t1 = 0;
        t3 = -vc / a3;
        if (!(t3 > 0)) t3 = 0;
        t2 = 0;
    }

    a1_ = toFloat(a1);
    vc_ = toFloat(vc);
    a3_ = toFloat(a3);
    t1_ = toFloat(t1);
    t2_ = toFloat(t2);
    t3_ = toFloat(t3);
    total_ = toFloat(t1 + t2 + t3);
    phase1End_ = toFloat(double(start) + v0 * t1 + 0.5 * a1 * t1 * t1);
}

ProfilePoint TrapezoidalProfile::evaluate(float time) const {
    const double t = time;
    if (t < 0) return {start_, startVelocity_, 0};
    if (t < double(t1_)) {
        return {toFloat(double(start_) + double(startVelocity_) * t + 0.5 * double(a1_) * t * t),
                toFloat(double(startVelocity_) + double(a1_) * t), a1_};
    }
    if (t < double(t1_) + double(t2_))
        return {toFloat(double(phase1End_) + double(vc_) * (t - double(t1_))), vc_, 0};
    if (t < double(total_)) {
        // Backward from the target, so that the motion ends exactly on it.
        const double before = t - double(total_);
        return {toFloat(double(target_) + 0.5 * double(a3_) * before * before),
                toFloat(double(a3_) * before), a3_};
    }
    return {target_, 0, 0};
}
