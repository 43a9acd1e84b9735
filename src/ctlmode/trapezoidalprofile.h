// TrapezoidalProfile: a one-dimensional point-to-point motion with bounded velocity, acceleration
// and deceleration, from any position and initial velocity to rest on the target, and the state
// of that motion at any time. The streaming threads (impedance mode, the trapezoid trajectory
// plan) plan one when they start and evaluate it on every tick.
//
// Three phases: phase 1 takes the start velocity to the cruise velocity (or to the peak of a
// triangle) at the acceleration, phase 2 cruises, phase 3 brakes at the deceleration to rest
// exactly on the target. Position and velocity are continuous, the velocity changes at most by
// the larger of the acceleration and the deceleration per second, and the speed never exceeds the
// larger of the start speed and the maximum velocity (so sampled every period, no two points lie
// further apart than that speed times the period).
// - Braking from above the cruise velocity is phase 1: it brakes at the acceleration down to the
//   cruise velocity. Where the rest of the way is too short for that and phase 3, phase 1 brakes
//   at the acceleration only down to the velocity from which phase 3 stops on the target (which
//   may lie above the cruise velocity where the deceleration is the larger rate, never above the
//   start speed).
// - Turning back: the plan keeps the direction of the start velocity wherever it can stop on the
//   target that way, braking at the acceleration, at the deceleration, or first at the one and
//   then at the other (from rest it heads for the target). Where it cannot, phase 1 brakes at the
//   acceleration through standstill, which takes the joint past the target, and on backward to
//   the cruise velocity (or peak) the other way; phase 3 brakes at the deceleration on the
//   target.
// - A maximum velocity of 0 plans phase 1 as a ramp of the start velocity to standstill at the
//   acceleration and a cruise at 0 that never ends (infinite t2 and total time): the target is
//   never reached.
//
// Everything is double precision: positions up to 2^31 apart and motions lasting up to 2^31 ms
// keep their points to far below one unit (a float holds neither).
// Units: time in seconds; positions in the caller's units, velocities per second, accelerations
// per second squared. A plain value, no heap data; the thread that owns it uses it.
#pragma once

struct ProfilePoint {
    double position = 0;
    double velocity = 0;
    double acceleration = 0;
};

// The lowest and the highest position a motion passes.
struct ProfileReach {
    double lowest = 0;
    double highest = 0;
};

class TrapezoidalProfile {
public:
    // Works out direction, phases and durations; the velocity limits are magnitudes. Meant for
    // finite limits, acceleration and deceleration above 0 and a maximum velocity of 0 or above
    // (callers refuse other inputs before they plan).
    void plan(double target, double start, double startVelocity, double maxVelocity,
              double acceleration, double deceleration);
    ProfilePoint evaluate(double t) const;
    // Its start, its target, or where phase 1 turns back through standstill (past the target or
    // behind the start).
    ProfileReach reach() const;

    double startPosition() const { return start_; }
    double targetPosition() const { return target_; }
    double startVelocity() const { return startVelocity_; }
    double acceleration() const { return a1_; }
    double cruiseVelocity() const { return vc_; }
    double deceleration() const { return a3_; }
    double t1() const { return t1_; }
    double t2() const { return t2_; }
    double t3() const { return t3_; }
    double totalTime() const { return total_; }
    double phase1EndPosition() const { return phase1End_; }

private:
    double start_ = 0;
    double target_ = 0;
    double startVelocity_ = 0;
    double a1_ = 0;  // signed, phase 1
    double vc_ = 0;  // signed cruise velocity, or the peak of a triangle
    double a3_ = 0;  // signed, phase 3
    double t1_ = 0;
    double t2_ = 0;
    double t3_ = 0;
    double total_ = 0;
    double phase1End_ = 0;
};
