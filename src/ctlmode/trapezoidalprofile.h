// TrapezoidalProfile: a one-dimensional point-to-point motion with bounded velocity, acceleration
// and deceleration, from any position and initial velocity to rest on the target, and the state
// of that motion at any time. The streaming threads (impedance mode, the trapezoid trajectory
// plan) plan one when they start and evaluate it on every tick.
//
// Units: time in seconds; positions in the caller's units, velocities per second, accelerations
// per second squared. A plain value, no heap data; the thread that owns it uses it.
#pragma once

struct ProfilePoint {
    float position = 0;
    float velocity = 0;
    float acceleration = 0;
};

class TrapezoidalProfile {
public:
    // Works out direction, phases and durations; the velocity limits are magnitudes. Meant for
    // finite limits, acceleration and deceleration above 0 and a maximum velocity of 0 or above
    // (callers refuse other inputs before they plan); a maximum velocity of 0 plans a ramp of the
    // start velocity to standstill and a cruise that never ends (infinite t2 and total time).
    void plan(float target, float start, float startVelocity, float maxVelocity, float acceleration,
              float deceleration);
    ProfilePoint evaluate(float t) const;

    float startPosition() const { return start_; }
    float targetPosition() const { return target_; }
    float startVelocity() const { return startVelocity_; }
    float acceleration() const { return a1_; }
    float cruiseVelocity() const { return vc_; }
    float deceleration() const { return a3_; }
    float t1() const { return t1_; }
    float t2() const { return t2_; }
    float t3() const { return t3_; }
    float totalTime() const { return total_; }
    float phase1EndPosition() const { return phase1End_; }

private:
    float start_ = 0;
    float target_ = 0;
    float startVelocity_ = 0;
    float a1_ = 0;  // signed, phase 1
    float vc_ = 0;  // signed cruise velocity, or the peak of a triangle
    float a3_ = 0;  // signed, phase 3
    float t1_ = 0;
    float t2_ = 0;
    float t3_ = 0;
    float total_ = 0;
    float phase1End_ = 0;
};
