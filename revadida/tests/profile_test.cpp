// Profile sequences against a scripted node: the writes, their order, values, widths and the
// pauses of the enabling steps; a failing step; stop.
#include <chrono>
#include <string>
#include <vector>

#include "nodefixture.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

struct Expected {
    uint16_t index;
    std::vector<uint8_t> bytes;
};

std::vector<Expected> writesOf(const ScriptedNode& node) {
    std::vector<Expected> out;
    for (const ObjectWrite& w : node.writes()) out.push_back({w.index, w.bytes});
    return out;
}

bool operator==(const Expected& a, const Expected& b) {
    return a.index == b.index && a.bytes == b.bytes;
}

void PrintTo(const Expected& e, std::ostream* os) {
    *os << std::hex << e.index << ":" << std::dec << e.bytes.size() << " bytes, first "
        << (e.bytes.empty() ? 0 : int(e.bytes[0]));
}

std::vector<uint8_t> u16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

std::vector<uint8_t> u32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// The enabling writes, when the drive is not enabled yet.
void addEnabling(std::vector<Expected>& writes, bool enabled) {
    if (!enabled) {
        writes.push_back({0x6040, u16(6)});
        writes.push_back({0x6040, u16(7)});
    }
}

// Each enabling write is followed by 50 ms before the next write.
void expectPausesAfterEnabling(const ScriptedNode& node) {
    const auto writes = node.writes();
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        const bool enabling =
            writes[i].index == 0x6040 && (writes[i].bytes == u16(6) || writes[i].bytes == u16(7));
        if (enabling) {
            EXPECT_GE(writes[i + 1].at - writes[i].at, milliseconds(50)) << i;
        }
    }
}

struct PositionCase {
    bool relative;
    bool immediately;
    bool enabled;
    uint16_t controlword;
};

void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << "control word 0x" << std::hex << c.controlword;
}

class ProfilePosition : public NodeFixture, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(ProfilePosition, WritesTheSequenceInOrder) {
    const PositionCase& c = GetParam();
    ASSERT_EQ(0, revadida_profilePositionControl(kBus0, kNode, -1000, 500, 200, 300, c.relative,
                                                 c.immediately, c.enabled));
    std::vector<Expected> expected = {
        {0x6060, {1}}, {0x1019, {0}}, {0x6081, u32(500)}, {0x6083, u32(200)}, {0x6084, u32(300)}};
    addEnabling(expected, c.enabled);
    expected.push_back({0x6040, u16(c.controlword)});
    expected.push_back({0x607A, u32(uint32_t(-1000))});
    expected.push_back({0x6040, u16(c.controlword | 0x10)});
    EXPECT_EQ(expected, writesOf(*node_));
    expectPausesAfterEnabling(*node_);
}

INSTANTIATE_TEST_SUITE_P(Combinations, ProfilePosition,
                         ::testing::Values(PositionCase{true, true, true, 0x6F},
                                           PositionCase{true, true, false, 0x6F},
                                           PositionCase{false, false, true, 0x0F},
                                           PositionCase{true, false, false, 0x4F},
                                           PositionCase{false, true, true, 0x2F}),
                         [](const ::testing::TestParamInfo<PositionCase>& info) {
                             const PositionCase& c = info.param;
                             return std::string(c.relative ? "relative" : "absolute") +
                                    (c.immediately ? "Immediate" : "Queued") +
                                    (c.enabled ? "Enabled" : "Enabling");
                         });

class Profile : public NodeFixture {};

TEST_F(Profile, VelocitySequence) {
    ASSERT_EQ(0, revadida_profileVelocityControl(kBus0, kNode, -300, 1000, 2000, false));
    std::vector<Expected> expected = {
        {0x6060, {3}}, {0x1019, {0}}, {0x6083, u32(1000)}, {0x6084, u32(2000)}};
    addEnabling(expected, false);
    expected.push_back({0x60FF, u32(uint32_t(-300))});
    expected.push_back({0x6040, u16(0x0F)});
    EXPECT_EQ(expected, writesOf(*node_));
    expectPausesAfterEnabling(*node_);
}

TEST_F(Profile, TorqueSequenceSendsSlopeAsFourBytesAndTorqueAsTwo) {
    ASSERT_EQ(0, revadida_profileTorqueControl(kBus0, kNode, 1000, -50, true));
    const std::vector<Expected> expected = {{0x6060, {4}},
                                            {0x1019, {0}},
                                            {0x6087, u32(1000)},
                                            {0x6071, u16(uint16_t(-50))},
                                            {0x6040, u16(0x0F)}};
    EXPECT_EQ(expected, writesOf(*node_));
}

TEST_F(Profile, FailedStepLogsOnceAndStopsTheSequence) {
    node_->setAbort(0x6083, 0, 0x06090030);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(100, revadida_profilePositionControl(kBus0, kNode, 10, 1, 2, 3, false, false, false));
    const std::string log = ::testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = log.find("setProfileAcceleration failed"); at != std::string::npos;
         at = log.find("setProfileAcceleration failed", at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << log;
    const std::vector<Expected> expected = {{0x6060, {1}}, {0x1019, {0}}, {0x6081, u32(1)}};
    EXPECT_EQ(expected, writesOf(*node_));
}

TEST_F(Profile, SilentJointEndsAfterTheFirstStep) {
    node_->setSilent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(100, revadida_profileVelocityControl(kBus0, kNode, 1, 1, 1, true));
    EXPECT_LT(elapsedMs(start), 200);
}

TEST_F(Profile, StopSwitchesOperationOff) {
    EXPECT_EQ(1, revadida_stopControl(9, kNode));
    EXPECT_EQ(0, revadida_stopControl(kBus0, kNode));
    const std::vector<Expected> expected = {{0x6040, u16(7)}};
    EXPECT_EQ(expected, writesOf(*node_));
}

}  // namespace
}  // namespace revadidatest
