// The trapezoidal profile: the worked trapezoid with its points, the triangle, braking from above
// the cruise velocity, braking at the acceleration and then at the deceleration short of the
// target, the turn-around when no braking stops on the target, mirrored negative moves, zero
// distance, a maximum velocity of 0; and, over seeded random moves of every kind and the moves
// that once jumped, what the trapezoid plan streams of a profile every period: no step beyond the
// larger of the start speed and the maximum velocity times the period (+1 for the truncation),
// a velocity changing by no more than the larger rate allows, and the end exactly on the target
// at rest.
#include "trapezoidalprofile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "planfortrapezoidal.h"

namespace {

struct PlanCase {
    const char* name;
    double target, start, startVelocity, maxVelocity, acceleration, deceleration;
    double a1, vc, a3, t1, t2, t3, total;
};

const PlanCase kPlans[] = {
    {"trapezoid", 100, 50, 0, 10, 5, 2, 5, 10, -2, 2, 1.5, 5, 8.5},
    {"triangle", 1, 0, 0, 2, 1, 1, 1, 1, -1, 1, 0, 1, 2},
    {"brakes to the cruise velocity", 10, 0, 3, 2, 1, 1, -1, 2, -1, 1, 2.75, 2, 5.75},
    {"stopping distance overshoots: back", 1, 0, 3, 5, 1, 1, -1, -1.8708287, 1, 4.8708287, 0,
     1.8708287, 6.7416574},
    {"negative move", -10, 0, 0, 2, 1, 1, -1, -2, 1, 2, 3, 2, 7},
    {"negative triangle", -1, 0, 0, 2, 1, 1, -1, -1, 1, 1, 0, 1, 2},
    {"zero distance", 5, 5, 0, 3, 1, 1, 1, 0, -1, 0, 0, 0, 0},
    // Cruising at 100000 with 45000 to go: braking at the deceleration takes 50000, at the
    // acceleration 25000. The plan used to turn back, brake to 0 short of the target and jump.
    {"brakes at the acceleration, then at the deceleration", 45000, 0, 100000, 100000, 200000,
     100000, -200000, 89442.719, -100000, 0.052786405, 0, 0.89442719, 0.94721360},
    {"the same backward", -45000, 0, -100000, 100000, 200000, 100000, 200000, -89442.719, 100000,
     0.052786405, 0, 0.89442719, 0.94721360},
    // Braking at 1000 from 200000 would take 2e7: down to 20000 at the acceleration, then on.
    {"brakes at the acceleration down to a far lower cruise", 4e6, 0, 200000, 20000, 400000, 1000,
     -400000, 20000, -1000, 0.45, 187.525, 20, 207.975},
    // Too short to brake down to the cruise velocity: the deceleration, the larger rate, stops
    // from above it.
    {"stops from above the cruise velocity", 5, 0, 4, 1, 1, 4, -1, 2.8284271, -4, 1.1715729, 0,
     0.70710678, 1.8786797},
};

class PlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, PhasesAndDurations) {
    const PlanCase& c = GetParam();
    TrapezoidalProfile profile;
    profile.plan(c.target, c.start, c.startVelocity, c.maxVelocity, c.acceleration, c.deceleration);
    const auto near = [](double got, double expected) {
        return std::fabs(got - expected) <= 1e-5 * std::max(1.0, std::fabs(expected));
    };
    EXPECT_PRED2(near, profile.acceleration(), c.a1);
    EXPECT_PRED2(near, profile.cruiseVelocity(), c.vc);
    EXPECT_PRED2(near, profile.deceleration(), c.a3);
    EXPECT_PRED2(near, profile.t1(), c.t1);
    EXPECT_PRED2(near, profile.t2(), c.t2);
    EXPECT_PRED2(near, profile.t3(), c.t3);
    EXPECT_PRED2(near, profile.totalTime(), c.total);

    // Starts where asked, ends exactly on the target, and moves without jumps in between.
    EXPECT_EQ(profile.evaluate(0).position, c.start);
    EXPECT_EQ(profile.evaluate(0).velocity, c.startVelocity);
    EXPECT_EQ(profile.evaluate(profile.totalTime()).position, c.target);
    EXPECT_EQ(profile.evaluate(profile.totalTime() + 100).velocity, 0.0);
    const double step = 0.001;
    const double maxSpeed = std::max(std::fabs(c.startVelocity), c.maxVelocity);
    for (int k = 1; k * step <= profile.totalTime(); ++k) {
        const double moved =
            profile.evaluate(k * step).position - profile.evaluate((k - 1) * step).position;
        ASSERT_LE(std::fabs(moved), maxSpeed * step * (1 + 1e-9)) << "at " << k * step;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, PlanTest, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<PlanCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace

TEST(TrapezoidalProfile, WorkedExamplePoints) {
    TrapezoidalProfile profile;
    profile.plan(100, 50, 0, 10, 5, 2);
    EXPECT_DOUBLE_EQ(profile.phase1EndPosition(), 60);
    struct Point {
        double t, position, velocity, acceleration;
    };
    const Point points[] = {{1, 52.5, 5, 5}, {2.75, 67.5, 10, 0}, {8, 99.75, 1, -2},
                            {9, 100, 0, 0},  {-1, 50, 0, 0},      {0, 50, 0, 5}};
    for (const Point& p : points) {
        const ProfilePoint got = profile.evaluate(p.t);
        EXPECT_DOUBLE_EQ(got.position, p.position) << "t " << p.t;
        EXPECT_DOUBLE_EQ(got.velocity, p.velocity) << "t " << p.t;
        EXPECT_DOUBLE_EQ(got.acceleration, p.acceleration) << "t " << p.t;
    }
}

TEST(TrapezoidalProfile, BeforeTheStartKeepsTheStartVelocity) {
    TrapezoidalProfile profile;
    profile.plan(10, 0, 3, 2, 1, 1);
    const ProfilePoint before = profile.evaluate(-0.5);
    EXPECT_EQ(before.position, 0.0);
    EXPECT_EQ(before.velocity, 3.0);
    EXPECT_EQ(before.acceleration, 0.0);
}

TEST(TrapezoidalProfile, StandingOnTheTargetTakesNoTime) {
    TrapezoidalProfile profile;
    profile.plan(7, 7, 0, 3, 1, 1);
    // Zero distance with maximum velocity above 0: a triangle of height 0.
    EXPECT_EQ(profile.totalTime(), 0);
    for (double t : {0.0, 0.5, 100.0}) EXPECT_EQ(profile.evaluate(t).position, 7.0);
}

TEST(TrapezoidalProfile, MaximumVelocityZeroRampsToStandstillAndCruisesForEver) {
    TrapezoidalProfile profile;
    profile.plan(100, 0, 4, 0, 2, 2);
    EXPECT_DOUBLE_EQ(profile.acceleration(), -2);
    EXPECT_DOUBLE_EQ(profile.t1(), 2);
    EXPECT_TRUE(std::isinf(profile.t2()));
    EXPECT_TRUE(std::isinf(profile.totalTime()));
    EXPECT_DOUBLE_EQ(profile.evaluate(2).position, 4);
    EXPECT_DOUBLE_EQ(profile.evaluate(1e6).position, 4);
    EXPECT_EQ(profile.evaluate(1e6).velocity, 0.0);

    // Backward, and with the target behind: the ramp is the same, the target never reached.
    profile.plan(-100, 0, -4, 0, 2, 8);
    EXPECT_DOUBLE_EQ(profile.acceleration(), 2);
    EXPECT_DOUBLE_EQ(profile.evaluate(1e6).position, -4);
    profile.plan(-100, 0, 4, 0, 2, 8);
    EXPECT_DOUBLE_EQ(profile.evaluate(1e6).position, 4);

    // Also where nothing is left to cover (0 / 0 as written).
    profile.plan(3, 3, 0, 0, 1, 1);
    EXPECT_TRUE(std::isinf(profile.totalTime()));
    EXPECT_EQ(profile.evaluate(10).position, 3.0);
}

TEST(TrapezoidalProfile, SaturatedInputsStayFinite) {
    // Values far beyond the bench's: durations and points never NaN.
    TrapezoidalProfile profile;
    profile.plan(1e30, -1e30, 0, 3e38, 1e-30, 1e30);
    EXPECT_FALSE(std::isnan(profile.totalTime()));
    EXPECT_FALSE(std::isnan(profile.evaluate(1).position));
    profile.plan(1, 0, 1e20, 1, 1, 1);
    EXPECT_FALSE(std::isnan(profile.totalTime()));
    EXPECT_FALSE(std::isnan(profile.evaluate(1).position));
}

namespace {

// A move as the trapezoid plan streams it, one set-point a period.
struct Move {
    double start, target, startVelocity, maxVelocity, acceleration, deceleration;
    int periodMs;
};

std::string describe(const Move& m) {
    std::ostringstream text;
    text.precision(17);
    text << "from " << m.start << " at " << m.startVelocity << " to " << m.target << ", Vel "
         << m.maxVelocity << " Acc " << m.acceleration << " Dec " << m.deceleration << ", "
         << m.periodMs << " ms";
    return text.str();
}

// What the plan sends of the move, every tick of it or the ticks around its start, its phase
// boundaries, the middle of its cruise and its end: the set-point of every tick
// (PlanForTrapezoidal::positionAt, which gives the target itself once the profile has ended, as
// the plan's last frame does) steps no further than the larger of the start speed and Vel times
// the period, +1 for the truncation; the velocity changes by no more than the larger of Acc and
// Dec times the period and is never faster than that speed; position and velocity do not jump
// at the phase boundaries; at and after the end the profile stands on the target at velocity 0.
// The slack is the rounding of double arithmetic over the positions, distances and times
// involved (some 1e-14 of them), far below one unit for every move that ends within 2^31 ms.
testing::AssertionResult streamsWithinItsLimits(const Move& m, bool everyTick) {
    TrapezoidalProfile profile;
    profile.plan(m.target, m.start, m.startVelocity, m.maxVelocity, m.acceleration, m.deceleration);
    const double total = profile.totalTime();
    if (!std::isfinite(total)) return testing::AssertionFailure() << "endless: " << describe(m);
    for (double t : {total, total * 1.5 + 1}) {
        const ProfilePoint end = profile.evaluate(t);
        if (end.position != m.target || end.velocity != 0 || end.acceleration != 0)
            return testing::AssertionFailure()
                   << "at " << t << " stands at " << end.position << " moving at " << end.velocity
                   << ": " << describe(m);
    }
    const double speed = std::max(std::fabs(m.startVelocity), m.maxVelocity);
    const double rate = std::max(m.acceleration, m.deceleration);
    const double periodS = m.periodMs / 1000.0;
    // The largest positions, distances and braking distances the arithmetic goes through.
    const double reach =
        std::fabs(m.start) + std::fabs(m.target) + speed * total +
        m.startVelocity * m.startVelocity / std::min(m.acceleration, m.deceleration);
    const double slack = 1e-13 * reach;
    const double velocitySlack = 1e-13 * (speed + rate * total);
    const double cruiseEnd = profile.t1() + profile.t2();

    for (double t : {profile.t1(), cruiseEnd, total}) {
        if (!(t > 0)) continue;
        const ProfilePoint before = profile.evaluate(std::nextafter(t, 0.0));
        const ProfilePoint after = profile.evaluate(t);
        if (std::fabs(after.position - before.position) > slack ||
            std::fabs(after.velocity - before.velocity) > velocitySlack)
            return testing::AssertionFailure()
                   << "at the phase boundary " << t << " from " << before.position << " at "
                   << before.velocity << " to " << after.position << " at " << after.velocity
                   << ": " << describe(m);
    }

    const double stepLimit = speed * periodS + 1 + slack;
    const qint64 lastTick = qint64(total * 1000.0 / m.periodMs) + 1;
    std::vector<std::pair<qint64, qint64>> windows;
    if (everyTick) windows.push_back({0, lastTick});
    for (double t : {0.0, profile.t1(), cruiseEnd / 2, cruiseEnd, total}) {
        if (everyTick) break;
        const qint64 tick = qint64(t * 1000.0 / m.periodMs);
        windows.push_back({std::max<qint64>(0, tick - 3), std::min(lastTick, tick + 3)});
    }
    for (const auto& [first, last] : windows) {
        qint32 before = PlanForTrapezoidal::positionAt(profile, first * m.periodMs);
        double velocityBefore = profile.evaluate(first * periodS).velocity;
        for (qint64 k = first + 1; k <= last; ++k) {
            const qint64 tMs = k * m.periodMs;
            const qint32 setPoint = PlanForTrapezoidal::positionAt(profile, tMs);
            const ProfilePoint point = profile.evaluate(double(tMs) / 1000.0);
            const double step = std::fabs(double(setPoint) - double(before));
            const double change = std::fabs(point.velocity - velocityBefore);
            if (step > stepLimit || change > rate * periodS + velocitySlack ||
                std::fabs(point.velocity) > speed + velocitySlack ||
                std::fabs(point.acceleration) > rate)
                return testing::AssertionFailure()
                       << "at " << tMs << " ms (of " << total * 1000 << "): step " << step
                       << " (limit " << stepLimit << "), velocity " << point.velocity << " after "
                       << velocityBefore << ", acceleration " << point.acceleration << ": "
                       << describe(m);
            before = setPoint;
            velocityBefore = point.velocity;
        }
    }
    return testing::AssertionSuccess();
}

// Uniform over lo..hi, and spread evenly over the orders of magnitude between them.
double uniform(std::mt19937_64& random, double lo, double hi) {
    return lo + (hi - lo) * std::generate_canonical<double, 53>(random);
}
double logUniform(std::mt19937_64& random, double lo, double hi) {
    return std::exp(uniform(random, std::log(lo), std::log(hi)));
}

// A move of any kind: Acc and Dec 1e-3 to 1e3 of each other, a start velocity up to ten times
// Vel either way (now and then 0 or exactly Vel), a target up to 2^31 away either way (often
// within the braking distances, where plans turn back or brake twice), starts and targets within
// int32, periods of 1 to 255 ms.
Move randomMove(std::mt19937_64& random) {
    Move m{};
    m.maxVelocity = logUniform(random, 1, 1e6);
    m.acceleration = logUniform(random, 1, 1e7);
    m.deceleration = m.acceleration * logUniform(random, 1e-3, 1e3);
    const double pick = uniform(random, 0, 1);
    const double sign = uniform(random, 0, 1) < 0.5 ? -1 : 1;
    if (pick < 0.1)
        m.startVelocity = 0;
    else if (pick < 0.15)
        m.startVelocity = sign * m.maxVelocity;
    else
        m.startVelocity = m.maxVelocity * uniform(random, -10, 10);
    constexpr double kFar = 2147483648.0;
    double distance = 0;
    const double kind = uniform(random, 0, 1);
    if (kind < 0.4) {
        const double rate = uniform(random, 0, 1) < 0.5 ? m.acceleration : m.deceleration;
        distance = sign * m.startVelocity * m.startVelocity / (2 * rate) * uniform(random, 0, 2);
    } else if (kind < 0.95) {
        distance = sign * std::exp2(uniform(random, 0, 31));
    }
    distance = std::round(std::clamp(distance, -kFar, kFar));
    const double lowest = std::max(-kFar, -kFar - distance);
    const double highest = std::min(kFar - 1, kFar - 1 - distance);
    m.start = std::round(uniform(random, lowest, highest));
    m.target = m.start + distance;
    m.periodMs =
        uniform(random, 0, 1) < 0.8 ? int(uniform(random, 1, 11)) : int(uniform(random, 1, 256));
    return m;
}

}  // namespace

// The moves that jumped (cruising at 200000, on toward 4e6 with Dec 1000; cruising at 100000
// with 45000 to go), backward too, and others at the edges, every tick of them.
TEST(TrapezoidalProfile, TheMovesThatJumpedStreamWithinTheirLimits) {
    const Move moves[] = {
        {0, 4e6, 200000, 20000, 400000, 1000, 1},
        {1234567, 1234567 + 4e6, 200000, 20000, 400000, 1000, 2},
        {0, 45000, 100000, 100000, 200000, 100000, 1},
        {0, -45000, -100000, 100000, 200000, 100000, 1},
        {-5000, -50000, 100000, 100000, 200000, 100000, 1},
        {1000, 1000, 5000, 2000, 10000, 30000, 2},
        {1000, 1000, -5000, 2000, 30000, 10000, 2},
        {2147483000, 2147483647, 3000000, 1000, 1e6, 1e9, 1},
        {-2147483648, -2147480000, 0, 1e5, 1e4, 1e7, 1},
    };
    for (const Move& m : moves) EXPECT_TRUE(streamsWithinItsLimits(m, true));
}

// Moves across the whole range, sampled every period around the start, the phase boundaries
// and the end.
TEST(TrapezoidalProfile, EverySeededMoveStreamsWithinItsLimits) {
    std::mt19937_64 random(41);
    constexpr int kMoves = 100000;
    int failures = 0;
    for (int i = 0; i < kMoves && failures < 5; ++i) {
        const Move m = randomMove(random);
        const testing::AssertionResult result = streamsWithinItsLimits(m, false);
        if (result) continue;
        ++failures;
        ADD_FAILURE() << "move " << i << ": " << result.message();
    }
}
