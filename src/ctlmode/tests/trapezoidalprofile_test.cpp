// The trapezoidal profile: the worked trapezoid with its points, the triangle, braking from above
// the cruise velocity, braking at the acceleration and then at the deceleration short of the
// target, the turn-around when no braking stops on the target, mirrored negative moves, zero
// distance, a maximum velocity of 0; and, over seeded random moves of every kind, moves near the
// ends of int32 with updates and the moves a plan could end with a jump, what the trapezoid plan
// streams of a profile every period: no step beyond the larger of the start speed and the maximum
// velocity times the period (+1 for the truncation), no step differing from the one before by more
// than the larger rate allows in one period (plus the truncation), no set-point saturated at the
// end of int32, a velocity changing by no more than the larger rate allows, and the end exactly on
// the target at rest; the plan refuses a move only where it turns back beyond the end of int32.
#include "trapezoidalprofile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "paramconversion.h"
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
    // acceleration 25000: the plan brakes at the acceleration first, rather than turning back,
    // braking to 0 short of the target and jumping to it.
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

TrapezoidalProfile profileOf(const Move& m) {
    TrapezoidalProfile profile;
    profile.plan(m.target, m.start, m.startVelocity, m.maxVelocity, m.acceleration, m.deceleration);
    return profile;
}

// Where the motion turns back through standstill, found by bisection on the sign of its
// velocity over phase 1; nothing where it keeps one direction.
std::optional<double> turnTime(const TrapezoidalProfile& profile) {
    const double ahead = profile.startVelocity();
    if (!(ahead * profile.cruiseVelocity() < 0)) return std::nullopt;
    double before = 0;
    double after = profile.t1();
    for (int i = 0; i < 2000; ++i) {
        const double middle = before + (after - before) / 2;
        if (!(middle > before && middle < after)) break;
        if (profile.evaluate(middle).velocity * ahead > 0)
            before = middle;
        else
            after = middle;
    }
    return before;
}

// What the plan sends at counted time tMs.
qint32 setPointAt(const TrapezoidalProfile& profile, qint64 tMs) {
    return PlanForTrapezoidal::standingAt(profile, tMs).position;
}

bool fitsInt32(double position) {
    qint32 setPoint = 0;
    return paramconversion::toInt32(position, &setPoint);
}

// One tick of a stream: its set-point and the exact position it was truncated from.
struct Sample {
    qint64 tMs;
    qint32 setPoint;
    double exact;
};

// Consecutive samples of a stream: no step beyond stepLimit, and no step differing from the one
// before by more than changeLimit (the velocity changing by more than the larger rate times the
// period) plus the truncation of the three set-points involved: 2 where their positions lie on
// one side of 0, else 4.
testing::AssertionResult stepsWithin(const std::vector<Sample>& samples, double stepLimit,
                                     double changeLimit) {
    for (size_t k = 1; k < samples.size(); ++k) {
        const Sample& now = samples[k];
        const Sample& last = samples[k - 1];
        const double step = double(now.setPoint) - double(last.setPoint);
        if (std::fabs(step) > stepLimit)
            return testing::AssertionFailure() << "at " << now.tMs << " ms a step of " << step
                                               << " (limit " << stepLimit << ")";
        if (k < 2) continue;
        const Sample& first = samples[k - 2];
        const double change = step - (double(last.setPoint) - double(first.setPoint));
        const bool oneSide = (first.exact >= 0 && last.exact >= 0 && now.exact >= 0) ||
                             (first.exact <= 0 && last.exact <= 0 && now.exact <= 0);
        const double limit = changeLimit + (oneSide ? 2 : 4);
        if (std::fabs(change) > limit)
            return testing::AssertionFailure()
                   << "at " << now.tMs << " ms the step changes by " << change << " (limit "
                   << limit << "): " << first.setPoint << ", " << last.setPoint << ", "
                   << now.setPoint;
    }
    return testing::AssertionSuccess();
}

// The ticks of the move where its stream is looked at: all of them, or those around its start,
// its phase boundaries, the middle of its cruise, where it turns back and its end.
std::vector<std::pair<qint64, qint64>> windowsOf(const Move& m, const TrapezoidalProfile& profile,
                                                 bool everyTick) {
    const qint64 lastTick = qint64(profile.totalTime() * 1000.0 / m.periodMs) + 1;
    if (everyTick) return {{0, lastTick}};
    const double cruiseEnd = profile.t1() + profile.t2();
    std::vector<double> times{0.0, profile.t1(), cruiseEnd / 2, cruiseEnd, profile.totalTime()};
    if (const std::optional<double> turn = turnTime(profile)) times.push_back(*turn);
    std::vector<std::pair<qint64, qint64>> windows;
    for (double t : times) {
        const qint64 tick = qint64(t * 1000.0 / m.periodMs);
        windows.push_back({std::max<qint64>(0, tick - 3), std::min(lastTick, tick + 3)});
    }
    return windows;
}

// What the plan sends of the move, every tick of it or the ticks of windowsOf: the set-point of
// every tick (setPointAt, which gives the target itself once the profile has ended, as the
// plan's last frame does) steps no further than the larger of the start speed and Vel times the
// period, +1 for the truncation; consecutive steps differ by no more than the larger of Acc and
// Dec allows in one period (plus the truncation); no set-point is saturated (its position lies
// within int32); the profile's velocity changes by no more than the larger of Acc and Dec times
// the period and is never faster than that speed; position and velocity do not jump at the phase
// boundaries; at and after the end the profile stands on the target at velocity 0. The slack is
// the rounding of double arithmetic over the positions, distances and times involved (some 1e-14
// of them), far below one unit for every move that ends within 2^31 ms.
testing::AssertionResult streamsWithinItsLimits(const Move& m, bool everyTick) {
    const TrapezoidalProfile profile = profileOf(m);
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
    const double changeLimit = rate * periodS * periodS + 2 * slack;
    for (const auto& [first, last] : windowsOf(m, profile, everyTick)) {
        std::vector<Sample> samples;
        double velocityBefore = profile.evaluate(first * periodS).velocity;
        for (qint64 k = first; k <= last; ++k) {
            const qint64 tMs = k * m.periodMs;
            const ProfilePoint point = profile.evaluate(double(tMs) / 1000.0);
            samples.push_back({tMs, setPointAt(profile, tMs), point.position});
            const double change = std::fabs(point.velocity - velocityBefore);
            if (!fitsInt32(point.position) || change > rate * periodS + velocitySlack ||
                std::fabs(point.velocity) > speed + velocitySlack ||
                std::fabs(point.acceleration) > rate)
                return testing::AssertionFailure()
                       << "at " << tMs << " ms (of " << total * 1000 << "): position "
                       << point.position << ", velocity " << point.velocity << " after "
                       << velocityBefore << ", acceleration " << point.acceleration << ": "
                       << describe(m);
            velocityBefore = point.velocity;
        }
        const testing::AssertionResult steps = stepsWithin(samples, stepLimit, changeLimit);
        if (!steps) return testing::AssertionFailure() << steps.message() << ": " << describe(m);
    }
    return testing::AssertionSuccess();
}

// The plan's verdict on the move: refused (PlanForTrapezoidal::beyondRange) only where it turns
// back beyond the end of int32 (its start and target are int32 positions), which the bisection of
// turnTime finds on its own; otherwise streamed within its limits.
testing::AssertionResult judgedRightly(const Move& m, bool everyTick, bool* refused) {
    const TrapezoidalProfile profile = profileOf(m);
    *refused = PlanForTrapezoidal::beyondRange(profile).has_value();
    if (!*refused) return streamsWithinItsLimits(m, everyTick);
    const std::optional<double> turn = turnTime(profile);
    if (turn && !fitsInt32(profile.evaluate(*turn).position)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "refused though it stays within int32: " << describe(m);
}

// The move an update after atTick ticks of first plans to target with new limits: from the
// set-point sent then, at first's own velocity there (as the plan keeps it, a float), on the
// same period.
Move updateOf(const Move& first, qint64 atTick, const Move& limits) {
    const TrapezoidalProfile profile = profileOf(first);
    const qint64 tMs = atTick * first.periodMs;
    Move m = limits;
    const IPlanStrategy::Standing standing = PlanForTrapezoidal::standingAt(profile, tMs);
    m.start = standing.position;
    m.startVelocity = standing.velocity;
    m.periodMs = first.periodMs;
    return m;
}

// The set-points around an update (the last four of first, the first three of second) step and
// change their steps within the larger limits of the two moves.
testing::AssertionResult updateStreamsWithinLimits(const Move& first, qint64 atTick,
                                                   const Move& second) {
    const TrapezoidalProfile before = profileOf(first);
    const TrapezoidalProfile after = profileOf(second);
    std::vector<Sample> samples;
    for (qint64 k = std::max<qint64>(0, atTick - 3); k <= atTick; ++k) {
        const qint64 tMs = k * first.periodMs;
        samples.push_back(
            {tMs, setPointAt(before, tMs), before.evaluate(double(tMs) / 1000.0).position});
    }
    for (qint64 j = 1; j <= 3; ++j) {
        const qint64 tMs = j * second.periodMs;
        samples.push_back({(atTick + j) * first.periodMs, setPointAt(after, tMs),
                           after.evaluate(double(tMs) / 1000.0).position});
    }
    const double periodS = first.periodMs / 1000.0;
    const double speed =
        std::max({std::fabs(first.startVelocity), first.maxVelocity, second.maxVelocity});
    const double rate = std::max(
        {first.acceleration, first.deceleration, second.acceleration, second.deceleration});
    // The float the old velocity is kept in: 2^-24 of it, over a period.
    const double slack = 1e-12 * (std::fabs(second.start) + speed * 1e4) +
                         std::fabs(second.startVelocity) * periodS * 1e-7;
    const testing::AssertionResult steps =
        stepsWithin(samples, speed * periodS + 1 + slack, rate * periodS * periodS + slack);
    if (steps) return steps;
    return testing::AssertionFailure()
           << steps.message() << ": update after " << atTick << " ticks of " << describe(first)
           << " to " << describe(second);
}

// Uniform over lo..hi, and spread evenly over the orders of magnitude between them.
double uniform(std::mt19937_64& random, double lo, double hi) {
    return lo + (hi - lo) * std::generate_canonical<double, 53>(random);
}
double logUniform(std::mt19937_64& random, double lo, double hi) {
    return std::exp(uniform(random, std::log(lo), std::log(hi)));
}

constexpr double kFar = 2147483648.0;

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

// A position within 2^30 of the end of int32 (now and then on it), spread over the orders of
// magnitude of its distance from there.
double nearTheEnd(std::mt19937_64& random, double end) {
    const double inward = end < 0 ? 1 : -1;
    if (uniform(random, 0, 1) < 0.05) return end;
    return end + inward * std::round(std::exp2(uniform(random, 0, 30)));
}

// A move of randomMove's kind starting near one end of int32, toward that end as often as away,
// to a target near the same end or anywhere.
Move moveNearAnEnd(std::mt19937_64& random) {
    Move m = randomMove(random);
    const double end = uniform(random, 0, 1) < 0.5 ? -kFar : kFar - 1;
    m.start = nearTheEnd(random, end);
    m.target = uniform(random, 0, 1) < 0.7 ? nearTheEnd(random, end)
                                           : std::round(uniform(random, -kFar, kFar - 1));
    const double outward = end < 0 ? -1 : 1;
    if (uniform(random, 0, 1) < 0.5) m.startVelocity = outward * std::fabs(m.startVelocity);
    return m;
}

}  // namespace

// The moves a plan braking to 0 short of the target would end with a jump (cruising at 200000, on
// toward 4e6 with Dec 1000; cruising at 100000 with 45000 to go), backward too, and others at the
// edges, every tick of them. Near the ends of int32 a move whose braking takes it past the end is
// refused: at 3e6 per s 647 short of 2^31 - 1, braking at 1e6 per s^2 overshoots by 4.5e6; cruising
// at 200000 per s at 2147400000 toward 2147480000 with Acc = Dec = 1000, by 2e7, where its
// set-points would stick at 2147483647. The same move braking at 1e6 per s^2 stops 20000 on and is
// streamed.
TEST(TrapezoidalProfile, MovesThatCouldJumpStreamWithinTheirLimits) {
    const struct {
        Move move;
        bool refused;
    } moves[] = {
        {{0, 4e6, 200000, 20000, 400000, 1000, 1}, false},
        {{1234567, 1234567 + 4e6, 200000, 20000, 400000, 1000, 2}, false},
        {{0, 45000, 100000, 100000, 200000, 100000, 1}, false},
        {{0, -45000, -100000, 100000, 200000, 100000, 1}, false},
        {{-5000, -50000, 100000, 100000, 200000, 100000, 1}, false},
        {{1000, 1000, 5000, 2000, 10000, 30000, 2}, false},
        {{1000, 1000, -5000, 2000, 30000, 10000, 2}, false},
        {{2147483000, 2147483647, 3000000, 1000, 1e6, 1e9, 1}, true},
        {{-2147483648, -2147480000, 0, 1e5, 1e4, 1e7, 1}, false},
        {{2147400000, 2147480000, 200000, 200000, 1000, 1000, 1}, true},
        {{-2147400000, -2147480000, -200000, 200000, 1000, 1000, 1}, true},
        {{2147400000, 2147480000, 200000, 200000, 1e6, 1e6, 1}, false},
        {{-2147400000, -2147480000, -200000, 200000, 1e6, 1e6, 1}, false},
        {{2147483000, 2147483647, 3000000, 1000, 1e10, 1e10, 1}, false},
    };
    for (const auto& [move, refused] : moves) {
        bool wasRefused = false;
        EXPECT_TRUE(judgedRightly(move, true, &wasRefused));
        EXPECT_EQ(wasRefused, refused) << describe(move);
    }
}

// What the plan refuses would have stopped dead: cruising at 200000 per s at 2147400000 toward
// 2147480000 with Acc = Dec = 1000, its set-points run to 2147483512, step 135 and then stand
// on 2147483647 (a stop from 200 a tick within one tick), where they stay for minutes: the move
// turns back only 200 s on.
TEST(TrapezoidalProfile, AMoveBeyondTheEndOfInt32WouldStopDead) {
    const TrapezoidalProfile profile =
        profileOf({2147400000, 2147480000, 200000, 200000, 1000, 1000, 1});
    ASSERT_EQ(PlanForTrapezoidal::beyondRange(profile), 2147400000.0 + 2e7);
    std::vector<qint32> setPoints;
    for (qint64 tMs = 0;
         setPoints.size() < 3 || setPoints.back() != setPoints[setPoints.size() - 2]; ++tMs)
        setPoints.push_back(setPointAt(profile, tMs));
    const auto last = setPoints.end();
    EXPECT_EQ(std::vector<qint32>(last - 4, last),
              (std::vector<qint32>{2147483313, 2147483512, 2147483647, 2147483647}));
    EXPECT_EQ(setPointAt(profile, 200000), 2147483647);
}

// Moves across the whole range, sampled every period around the start, the phase boundaries,
// the turn and the end.
TEST(TrapezoidalProfile, EverySeededMoveStreamsWithinItsLimits) {
    std::mt19937_64 random(41);
    constexpr int kMoves = 100000;
    int failures = 0;
    for (int i = 0; i < kMoves && failures < 5; ++i) {
        const Move m = randomMove(random);
        bool refused = false;
        const testing::AssertionResult result = judgedRightly(m, false, &refused);
        if (result) continue;
        ++failures;
        ADD_FAILURE() << "move " << i << ": " << result.message();
    }
}

// Streams near the ends of int32 and their updates: a move starting near one end (heading for
// it as often as not), and an update after some of it (now and then after its end) to a target
// near the same end with new limits, planned from the set-point sent then at the old move's
// velocity. Either move is refused only where it turns back beyond the end, and what is streamed
// stays within its limits, across the update too. Of these moves many are refused and many are
// streamed.
TEST(TrapezoidalProfile, EverySeededUpdateNearTheEndsOfInt32StreamsWithinItsLimits) {
    std::mt19937_64 random(43);
    constexpr int kUpdates = 50000;
    int failures = 0;
    int refusals = 0;
    int updates = 0;
    for (int i = 0; i < kUpdates && failures < 5; ++i) {
        const Move first = moveNearAnEnd(random);
        const Move limits = moveNearAnEnd(random);
        const double share = uniform(random, 0, 1.2);
        bool refused = false;
        testing::AssertionResult result = judgedRightly(first, false, &refused);
        if (result && !refused) {
            const double ticks = profileOf(first).totalTime() * 1000.0 / first.periodMs;
            const qint64 atTick = qint64(share * ticks);
            const Move second = updateOf(first, atTick, limits);
            result = judgedRightly(second, false, &refused);
            if (result && !refused) {
                ++updates;
                result = updateStreamsWithinLimits(first, atTick, second);
            }
        }
        refusals += refused ? 1 : 0;
        if (result) continue;
        ++failures;
        ADD_FAILURE() << "case " << i << ": " << result.message();
    }
    EXPECT_GT(refusals, kUpdates / 10);
    EXPECT_GT(updates, kUpdates / 10);
}
