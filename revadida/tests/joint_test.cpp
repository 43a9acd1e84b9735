// Against the simulated joint through each adapter kind: the open-read-write-close path, and the
// profile sequences bringing the drive to operation enabled and to its target.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "revadida.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Time-out in milliseconds for every read and write in this file.
constexpr uint32_t kJointTimeoutMs = 500;

class AdapterKind : public ::testing::TestWithParam<revadida_DeviceType> {};

// The write of 0x6083 is read back to show that it reached the joint.
TEST_P(AdapterKind, OpenReadWriteClose) {
    RevadidaBench bench({"--joints", "0:1"});
    ASSERT_EQ(0, openAdapter(GetParam(), kBus0));
    uint32_t deviceType = 0;
    EXPECT_EQ(0, revadida_readDirectory(kBus0, kJoint, 0x1000, 0, REVADIDA_UINT32, &deviceType,
                                        kJointTimeoutMs));
    // The low 16 bits of 0x1000 hold the profile number; 0x192 is 402, the CiA 402 drive profile.
    EXPECT_EQ(0x192u, deviceType & 0xFFFF);  // drive profile
    const uint32_t acceleration = 12345;
    EXPECT_EQ(0, revadida_writeDirectory(kBus0, kJoint, 0x6083, 0, REVADIDA_UINT32, &acceleration,
                                         kJointTimeoutMs));
    uint32_t back = 0;
    EXPECT_EQ(0, revadida_readDirectory(kBus0, kJoint, 0x6083, 0, REVADIDA_UINT32, &back,
                                        kJointTimeoutMs));
    EXPECT_EQ(acceleration, back);
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    // Once the bus is freed, the same read fails with status 1 instead of 0.
    EXPECT_EQ(1, revadida_readDirectory(kBus0, kJoint, 0x1000, 0, REVADIDA_UINT32, &deviceType,
                                        kJointTimeoutMs));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, AdapterKind,
                         ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE,
                                           REVADIDA_DEV_ZLG_CANFD));

// The adapter parameters are handed to the adapter facade unchanged, so every rate and kind the
// facade knows must have its value here.
TEST(AdapterParameters, ValuesAreThoseOfTheAdapterFacade) {
    // Each pair is an interface value and the number it must have. REVADIDA_BAUD_1000K and
    // REVADIDA_DBAUD_1M both equal 1000, which is allowed because they belong to separate
    // enumerations.
    const std::pair<int, int> rates[] = {
        {REVADIDA_BAUD_10K, 10},      {REVADIDA_BAUD_20K, 20},     {REVADIDA_BAUD_33K, 33},
        {REVADIDA_BAUD_40K, 40},      {REVADIDA_BAUD_50K, 50},     {REVADIDA_BAUD_66K, 66},
        {REVADIDA_BAUD_80K, 80},      {REVADIDA_BAUD_83K, 83},     {REVADIDA_BAUD_100K, 100},
        {REVADIDA_BAUD_125K, 125},    {REVADIDA_BAUD_200K, 200},   {REVADIDA_BAUD_250K, 250},
        {REVADIDA_BAUD_400K, 400},    {REVADIDA_BAUD_500K, 500},   {REVADIDA_BAUD_666K, 666},
        {REVADIDA_BAUD_800K, 800},    {REVADIDA_BAUD_1000K, 1000}, {REVADIDA_DBAUD_1M, 1000},
        {REVADIDA_DBAUD_2M, 2000},    {REVADIDA_DBAUD_4M, 4000},   {REVADIDA_DBAUD_5M, 5000},
        {REVADIDA_DEV_CONTROLCAN, 4}, {REVADIDA_DEV_CANABLE, 11},  {REVADIDA_DEV_ZLG_CANFD, 42}};
    for (const auto& rate : rates) EXPECT_EQ(rate.second, rate.first);
    // A change in the size of these enumerations stops the build rather than passing mismatched
    // values to callers.
    static_assert(sizeof(revadida_Baudrate) == 4 && sizeof(revadida_DBaudrate) == 4 &&
                      sizeof(revadida_DeviceType) == 4,
                  "32-bit enumerations at the interface");
}

// SetUp opens ControlCAN and sends NMT start. TearDown stops control before freeing the bus.
// bench_ is a member, so the simulator exists before SetUp runs.
class ProfileOnJoint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
        ASSERT_EQ(0, revadida_setNodeState(kBus0, kJoint, REVADIDA_NMT_START));
    }

    void TearDown() override {
        EXPECT_EQ(0, revadida_stopControl(kBus0, kJoint));
        EXPECT_EQ(0, revadida_freeDLL(kBus0));
    }

    template <class T>
    T read(uint16_t index, revadida_DataType type) {
        // A failed read records a failure without stopping the test and returns the
        // value-initialised T, which is 0.
        T value{};
        EXPECT_EQ(0,
                  revadida_readDirectory(kBus0, kJoint, index, 0, type, &value, kJointTimeoutMs));
        return value;
    }

    // Polls until done() holds or seconds have passed.
    template <class Done>
    bool eventually(Done done, int seconds = 10) {
        // done() is checked before each 20 ms sleep, so a condition already true returns at once.
        // The 10 s default allows about 500 polls.
        const auto end = steady_clock::now() + std::chrono::seconds(seconds);
        while (steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }

    // Only the state bits are compared. For example, a status word of 0x0637 masked with 0x6F
    // gives 0x27, which is operation enabled.
    bool operationEnabled() { return (read<uint16_t>(0x6041, REVADIDA_UINT16) & 0x6F) == 0x27; }

    // Constructed with the fixture, before SetUp opens the adapter.
    RevadidaBench bench_{{"--joints", "0:1"}};
};

TEST_F(ProfileOnJoint, PositionReachesItsTarget) {
    const int32_t start = read<int32_t>(0x6064, REVADIDA_INT32);
    // The target is relative to where the drive starts, and the check accepts a position within
    // 200 counts of it.
    const int32_t target = start + 20000;
    ASSERT_EQ(0, revadida_profilePositionControl(kBus0, kJoint, target, 200000, 400000, 400000,
                                                 false, true, false));
    EXPECT_TRUE(operationEnabled());
    // 0x6061 reports the active mode: 1 is profile position, 3 profile velocity and 4 profile
    // torque.
    EXPECT_EQ(1, read<int8_t>(0x6061, REVADIDA_INT8));
    EXPECT_TRUE(eventually([&] {
        return std::abs(read<int32_t>(0x6064, REVADIDA_INT32) - target) <= 200;
    })) << read<int32_t>(0x6064, REVADIDA_INT32);
}

TEST_F(ProfileOnJoint, VelocityReachesItsTarget) {
    const int32_t target = 50000;
    ASSERT_EQ(0, revadida_profileVelocityControl(kBus0, kJoint, target, 400000, 400000, false));
    EXPECT_TRUE(operationEnabled());
    EXPECT_EQ(3, read<int8_t>(0x6061, REVADIDA_INT8));
    EXPECT_TRUE(eventually([&] {
        // The tolerance is 5 percent: 50000 / 20 gives 2500.
        return std::abs(read<int32_t>(0x606C, REVADIDA_INT32) - target) <= target / 20;
    })) << read<int32_t>(0x606C, REVADIDA_INT32);
}

TEST_F(ProfileOnJoint, TorqueReachesItsTargetAndStopSwitchesOperationOff) {
    ASSERT_EQ(0, revadida_profileTorqueControl(kBus0, kJoint, 1000, 50, false));
    EXPECT_TRUE(operationEnabled());
    EXPECT_EQ(4, read<int8_t>(0x6061, REVADIDA_INT8));
    // 0x6077 must settle at the 50 passed to profileTorqueControl.
    EXPECT_TRUE(eventually([&] { return read<int16_t>(0x6077, REVADIDA_INT16) == 50; }))
        << read<int16_t>(0x6077, REVADIDA_INT16);
    // TearDown calls stopControl again and expects 0, so stopping a joint that is already stopped
    // must succeed too.
    ASSERT_EQ(0, revadida_stopControl(kBus0, kJoint));
    EXPECT_FALSE(operationEnabled());
}

}  // namespace
}  // namespace revadidatest
