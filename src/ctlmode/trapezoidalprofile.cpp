#include "trapezoidalprofile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Zero counts as positive.
double signOf(double x) { return x >= 0 ? 1.0 : -1.0; }

// Where phase 1 ends and how long phase 2 cruises there.
struct Shape {
    double velocity;
    double cruise;
};

// Phase 1 braking at acc from u0, then phase 3 at dec: the velocity within lo..hi between them
// from which dec stops exactly e ahead. Where acc and dec are (nearly) equal every velocity
// between covers (nearly) the same distance; the ends take what rounding leaves undefined.
double brakedTwice(double e, double u0, double acc, double dec, double lo, double hi) {
    const double squared = (e - u0 * u0 / (2 * acc)) * (2 * acc * dec) / (acc - dec);
    return std::clamp(std::sqrt(squared > 0 ? squared : 0), lo, hi);
}

// The shape of a plan mirrored so that forward is the start velocity's direction (from rest the
// target's): u0 >= 0 the start speed, e the signed distance to the target, vmax > 0. A negative
// velocity turns back.
Shape shapeOf(double e, double u0, double vmax, double acc, double dec) {
    const double stopAtAcc = u0 * u0 / (2 * acc);
    const double stopAtDec = u0 * u0 / (2 * dec);
    if (e < std::min(stopAtAcc, stopAtDec)) {
        // No way to stop on the target going on: through standstill at acc, past the target,
        // and back at up to vmax.
        const double cruising = stopAtAcc - vmax * vmax * (1 / (2 * acc) + 1 / (2 * dec));
        if (e <= cruising) return {-vmax, (cruising - e) / vmax};
        return {-std::min(vmax, std::sqrt((stopAtAcc - e) * (2 * acc * dec) / (acc + dec))), 0};
    }
    // Phase 1 to vmax (up or down) and phase 3 from it, without a cruise.
    const double viaCruise = std::fabs(vmax * vmax - u0 * u0) / (2 * acc) + vmax * vmax / (2 * dec);
    if (e >= viaCruise) return {vmax, (e - viaCruise) / vmax};
    if (u0 <= vmax) {
        // A triangle up from u0, or (only where acc > dec) braking at acc, then at dec.
        if (e >= stopAtDec)
            return {
                std::clamp(std::sqrt((2 * acc * dec * e + dec * u0 * u0) / (acc + dec)), u0, vmax),
                0};
        return {brakedTwice(e, u0, acc, dec, 0, u0), 0};
    }
    // Too short to brake down to vmax: below it where acc brakes harder, above it where dec does.
    return {
        acc > dec ? brakedTwice(e, u0, acc, dec, 0, vmax) : brakedTwice(e, u0, acc, dec, vmax, u0),
        0};
}

}  // namespace

void TrapezoidalProfile::plan(double target, double start, double startVelocity, double maxVelocity,
                              double acceleration, double deceleration) {
    start_ = start;
    target_ = target;
    startVelocity_ = startVelocity;
    const double distance = target - start;
    const double forward = startVelocity != 0 ? signOf(startVelocity) : signOf(distance);
    const double u0 = forward * startVelocity;
    // A maximum velocity of 0: to standstill, then a cruise that never ends.
    Shape shape{0, std::numeric_limits<double>::infinity()};
    if (maxVelocity > 0)
        shape = shapeOf(forward * distance, u0, maxVelocity, acceleration, deceleration);
    const double peak = shape.velocity;
    a1_ = forward * (peak >= u0 ? acceleration : -acceleration);
    vc_ = forward * peak;
    a3_ = forward * (peak >= 0 ? -deceleration : deceleration);
    t1_ = std::fabs(peak - u0) / acceleration;
    t2_ = shape.cruise;
    t3_ = std::fabs(peak) / deceleration;
    total_ = t1_ + t2_ + t3_;
    phase1End_ = start + startVelocity * t1_ + 0.5 * a1_ * t1_ * t1_;
}

ProfilePoint TrapezoidalProfile::evaluate(double t) const {
    if (t < 0) return {start_, startVelocity_, 0};
    if (t < t1_)
        return {start_ + startVelocity_ * t + 0.5 * a1_ * t * t, startVelocity_ + a1_ * t, a1_};
    if (t < t1_ + t2_) return {phase1End_ + vc_ * (t - t1_), vc_, 0};
    if (t < total_) {
        // Backward from the target, so that the motion ends exactly on it.
        const double before = t - total_;
        return {target_ + 0.5 * a3_ * before * before, a3_ * before, a3_};
    }
    return {target_, 0, 0};
}

ProfileReach TrapezoidalProfile::reach() const {
    ProfileReach r{std::min({start_, phase1End_, target_}),
                   std::max({start_, phase1End_, target_})};
    // Phases 2 and 3 run one way from the end of phase 1 to the target; phase 1 turns back where
    // its velocity passes 0.
    if (startVelocity_ * vc_ < 0) {
        const double turn = evaluate(-startVelocity_ / a1_).position;
        r.lowest = std::min(r.lowest, turn);
        r.highest = std::max(r.highest, turn);
    }
    return r;
}
