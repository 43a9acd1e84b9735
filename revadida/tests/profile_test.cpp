// Profile sequences against a scripted node: the writes, their order, values, widths and the
// pauses of the enabling steps; a failing step; stop.
#include <algorithm>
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

// The library gives every step of a sequence a fixed 100 ms for the node's answer. A loaded
// machine (sanitizers, parallel tests, two cores) can miss that on any step although the node
// answers at once, so a sequence that a missed answer ended early is run again, a few times at
// most. A run is only ever retried when the node heard an exact prefix of the expected writes
// (a wrong, extra or misordered write is never forgiven) and the run fell short of them or of
// the expected status; the run that is kept is checked in full by the caller.
template <class Run>
int runSequence(ScriptedNode& node, const std::vector<Expected>& expected, int expectedStatus,
                Run run) {
    constexpr int kAttempts = 5;
    int status = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        status = run();
        const auto heard = writesOf(node);
        const bool prefix = heard.size() <= expected.size() &&
                            std::equal(heard.begin(), heard.end(), expected.begin());
        const bool cutShort = heard.size() < expected.size() || status != expectedStatus;
        if (!prefix || !cutShort || attempt + 1 == kAttempts) break;
        // A request of the abandoned step may still be on its way to the node: one more read,
        // answered in bus order, ensures that everything sent before it has arrived.
        node.setObject(0x1000, 0, {0x92, 0x01, 0x02, 0x00});
        uint32_t deviceType = 0;
        EXPECT_EQ(
            0, revadida_readDirectory(kBus0, kNode, 0x1000, 0, REVADIDA_UINT32, &deviceType, 5000));
        node.clear();
    }
    return status;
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
    std::vector<Expected> expected = {
        {0x6060, {1}}, {0x1019, {0}}, {0x6081, u32(500)}, {0x6083, u32(200)}, {0x6084, u32(300)}};
    addEnabling(expected, c.enabled);
    expected.push_back({0x6040, u16(c.controlword)});
    expected.push_back({0x607A, u32(uint32_t(-1000))});
    expected.push_back({0x6040, u16(c.controlword | 0x10)});
    ASSERT_EQ(0, runSequence(*node_, expected, 0, [&] {
                  return revadida_profilePositionControl(kBus0, kNode, -1000, 500, 200, 300,
                                                         c.relative, c.immediately, c.enabled);
              }));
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
    std::vector<Expected> expected = {
        {0x6060, {3}}, {0x1019, {0}}, {0x6083, u32(1000)}, {0x6084, u32(2000)}};
    addEnabling(expected, false);
    expected.push_back({0x60FF, u32(uint32_t(-300))});
    expected.push_back({0x6040, u16(0x0F)});
    ASSERT_EQ(0, runSequence(*node_, expected, 0, [] {
                  return revadida_profileVelocityControl(kBus0, kNode, -300, 1000, 2000, false);
              }));
    EXPECT_EQ(expected, writesOf(*node_));
    expectPausesAfterEnabling(*node_);
}

TEST_F(Profile, TorqueSequenceSendsSlopeAsFourBytesAndTorqueAsTwo) {
    const std::vector<Expected> expected = {{0x6060, {4}},
                                            {0x1019, {0}},
                                            {0x6087, u32(1000)},
                                            {0x6071, u16(uint16_t(-50))},
                                            {0x6040, u16(0x0F)}};
    ASSERT_EQ(0, runSequence(*node_, expected, 0, [] {
                  return revadida_profileTorqueControl(kBus0, kNode, 1000, -50, true);
              }));
    EXPECT_EQ(expected, writesOf(*node_));
}

TEST_F(Profile, FailedStepLogsOnceAndStopsTheSequence) {
    node_->setAbort(0x6083, 0, 0x06090030);
    const std::vector<Expected> expected = {{0x6060, {1}}, {0x1019, {0}}, {0x6081, u32(1)}};
    std::string log;
    EXPECT_EQ(100, runSequence(*node_, expected, 100, [&] {
                  ::testing::internal::CaptureStdout();
                  const int status = revadida_profilePositionControl(kBus0, kNode, 10, 1, 2, 3,
                                                                     false, false, false);
                  log = ::testing::internal::GetCapturedStdout();
                  return status;
              }));
    size_t lines = 0;
    for (size_t at = log.find("setProfileAcceleration failed"); at != std::string::npos;
         at = log.find("setProfileAcceleration failed", at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << log;
    EXPECT_EQ(expected, writesOf(*node_));
}

TEST_F(Profile, SilentJointEndsAfterTheFirstStep) {
    node_->setSilent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(100, revadida_profileVelocityControl(kBus0, kNode, 1, 1, 1, true));
    // Had it gone on, the six steps would have waited out six step time-outs of 100 ms.
    EXPECT_LT(elapsedMs(start), 600);
    // Whatever the load: the node heard the write of the first step and no other. One more
    // read, answered in bus order, ensures that every request sent before it has arrived.
    node_->setSilent(false);
    node_->setObject(0x1000, 0, {0x92, 0x01, 0x02, 0x00});
    uint32_t deviceType = 0;
    ASSERT_EQ(0,
              revadida_readDirectory(kBus0, kNode, 0x1000, 0, REVADIDA_UINT32, &deviceType, 5000));
    // The step that timed out was aborted on the bus with the SDO time-out code.
    size_t writes = 0;
    size_t timeoutAborts = 0;
    for (const simbus::Frame& frame : node_->frames()) {
        if (frame.id != 0x600u + kNode) continue;
        if ((frame.data[0] & 0xE0) == 0x20)
            ++writes;
        else if (frame.data[0] == 0x80 && frame.data[4] == 0 && frame.data[5] == 0 &&
                 frame.data[6] == 4 && frame.data[7] == 5)
            ++timeoutAborts;
    }
    EXPECT_EQ(1u, writes);
    EXPECT_EQ(1u, timeoutAborts);
}

TEST_F(Profile, StopSwitchesOperationOff) {
    EXPECT_EQ(1, revadida_stopControl(9, kNode));
    const std::vector<Expected> expected = {{0x6040, u16(7)}};
    EXPECT_EQ(0,
              runSequence(*node_, expected, 0, [] { return revadida_stopControl(kBus0, kNode); }));
    EXPECT_EQ(expected, writesOf(*node_));
}

}  // namespace
}  // namespace revadidatest
