// The trapezoidal profile: the worked trapezoid with its points, the triangle, braking from above
// the cruise velocity, the turn-around when the stopping distance overshoots, mirrored negative
// moves, zero distance, a maximum velocity of 0, and that a plan ends exactly on its target with a
// continuous position.
#include "trapezoidalprofile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PlanCase {
    const char* name;
    float target, start, startVelocity, maxVelocity, acceleration, deceleration;
    float a1, vc, a3, t1, t2, t3, total;
};

const PlanCase kPlans[] = {
    {"trapezoid", 100, 50, 0, 10, 5, 2, 5, 10, -2, 2, 1.5f, 5, 8.5f},
    {"triangle", 1, 0, 0, 2, 1, 1, 1, 1, -1, 1, 0, 1, 2},
    {"brakes to the cruise velocity", 10, 0, 3, 2, 1, 1, -1, 2, -1, 1, 2.75f, 2, 5.75f},
    {"stopping distance overshoots: back", 1, 0, 3, 5, 1, 1, -1, -1.8708287f, 1, 4.8708287f, 0,
     1.8708287f, 6.7416574f},
    {"negative move", -10, 0, 0, 2, 1, 1, -1, -2, 1, 2, 3, 2, 7},
    {"negative triangle", -1, 0, 0, 2, 1, 1, -1, -1, 1, 1, 0, 1, 2},
    {"zero distance", 5, 5, 0, 3, 1, 1, 1, 0, -1, 0, 0, 0, 0},
};

class PlanTest : public testing::TestWithParam<PlanCase> {};

}  // namespace

TEST_P(PlanTest, PhasesAndDurations) {
    const PlanCase& c = GetParam();
    TrapezoidalProfile profile;
    profile.plan(c.target, c.start, c.startVelocity, c.maxVelocity, c.acceleration, c.deceleration);
    EXPECT_FLOAT_EQ(profile.acceleration(), c.a1);
    EXPECT_FLOAT_EQ(profile.cruiseVelocity(), c.vc);
    EXPECT_FLOAT_EQ(profile.deceleration(), c.a3);
    EXPECT_NEAR(profile.t1(), c.t1, 1e-5);
    EXPECT_NEAR(profile.t2(), c.t2, 1e-5);
    EXPECT_NEAR(profile.t3(), c.t3, 1e-5);
    EXPECT_NEAR(profile.totalTime(), c.total, 1e-5);

    // Starts where asked, ends exactly on the target, and moves without jumps in between.
    EXPECT_FLOAT_EQ(profile.evaluate(0).position, c.start);
    EXPECT_FLOAT_EQ(profile.evaluate(0).velocity, c.startVelocity);
    EXPECT_EQ(profile.evaluate(profile.totalTime()).position, c.target);
    EXPECT_EQ(profile.evaluate(profile.totalTime() + 100).velocity, 0.0f);
    const float step = 0.001f;
    const float maxSpeed = std::max(std::fabs(c.startVelocity), c.maxVelocity);
    for (float t = step; t <= profile.totalTime(); t += step) {
        const float moved = profile.evaluate(t).position - profile.evaluate(t - step).position;
        ASSERT_LE(std::fabs(moved), maxSpeed * step * 1.01f + 1e-4f) << "at " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, PlanTest, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<PlanCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(TrapezoidalProfile, WorkedExamplePoints) {
    TrapezoidalProfile profile;
    profile.plan(100, 50, 0, 10, 5, 2);
    EXPECT_FLOAT_EQ(profile.phase1EndPosition(), 60);
    struct Point {
        float t, position, velocity, acceleration;
    };
    const Point points[] = {{1, 52.5f, 5, 5}, {2.75f, 67.5f, 10, 0}, {8, 99.75f, 1, -2},
                            {9, 100, 0, 0},   {-1, 50, 0, 0},        {0, 50, 0, 5}};
    for (const Point& p : points) {
        const ProfilePoint got = profile.evaluate(p.t);
        EXPECT_FLOAT_EQ(got.position, p.position) << "t " << p.t;
        EXPECT_FLOAT_EQ(got.velocity, p.velocity) << "t " << p.t;
        EXPECT_FLOAT_EQ(got.acceleration, p.acceleration) << "t " << p.t;
    }
}

TEST(TrapezoidalProfile, BeforeTheStartKeepsTheStartVelocity) {
    TrapezoidalProfile profile;
    profile.plan(10, 0, 3, 2, 1, 1);
    const ProfilePoint before = profile.evaluate(-0.5f);
    EXPECT_EQ(before.position, 0.0f);
    EXPECT_EQ(before.velocity, 3.0f);
    EXPECT_EQ(before.acceleration, 0.0f);
}

TEST(TrapezoidalProfile, StandingOnTheTargetTakesNoTime) {
    TrapezoidalProfile profile;
    profile.plan(7, 7, 0, 3, 1, 1);
    // Zero distance with maximum velocity above 0: a triangle of height 0.
    EXPECT_FLOAT_EQ(profile.totalTime(), 0);
    for (float t : {0.0f, 0.5f, 100.0f}) EXPECT_EQ(profile.evaluate(t).position, 7.0f);
}

TEST(TrapezoidalProfile, MaximumVelocityZeroRampsToStandstillAndCruisesForEver) {
    TrapezoidalProfile profile;
    profile.plan(100, 0, 4, 0, 2, 2);
    EXPECT_FLOAT_EQ(profile.acceleration(), -2);
    EXPECT_FLOAT_EQ(profile.t1(), 2);
    EXPECT_TRUE(std::isinf(profile.t2()));
    EXPECT_TRUE(std::isinf(profile.totalTime()));
    EXPECT_FLOAT_EQ(profile.evaluate(2).position, 4);
    EXPECT_FLOAT_EQ(profile.evaluate(1e6f).position, 4);
    EXPECT_EQ(profile.evaluate(1e6f).velocity, 0.0f);

    // Also where nothing is left to cover (0 / 0 as written).
    profile.plan(3, 3, 0, 0, 1, 1);
    EXPECT_TRUE(std::isinf(profile.totalTime()));
    EXPECT_EQ(profile.evaluate(10).position, 3.0f);
}

TEST(TrapezoidalProfile, SaturatedInputsStayFinite) {
    // Values far beyond the bench's: durations and points never NaN.
    TrapezoidalProfile profile;
    profile.plan(1e30f, -1e30f, 0, 3e38f, 1e-30f, 1e30f);
    EXPECT_FALSE(std::isnan(profile.totalTime()));
    EXPECT_FALSE(std::isnan(profile.evaluate(1).position));
    profile.plan(1, 0, 1e20f, 1, 1, 1);
    EXPECT_FALSE(std::isnan(profile.totalTime()));
    EXPECT_FALSE(std::isnan(profile.evaluate(1).position));
}
