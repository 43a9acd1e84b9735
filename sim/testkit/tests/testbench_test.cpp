// The shared bench: each adapter kind reaches a joint of the bench, CONTROL commands reach the
// joints, inspect() reads what a joint holds, and a bench per test leaves nothing behind.
#include "testbench.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>

#include "candrv.h"

namespace {

// An SDO upload of 0x6041:0 (status word) from node 3 through the adapter kind; true when the
// joint answered with an upload response for that object within waitMs.
bool joint3Answers(candrv_DevType kind, int waitMs = 10000) {
    candrv::Director* handle = nullptr;
    // Device index 0 is bus 0 of the bench, found through VK_SIMBUS; a non-zero return means this
    // adapter kind did not open.
    if (candrv_initDLL(&handle, kind, 0, CANDRV_BAUD_1000K, false, CANDRV_DBAUD_1000K) != 0)
        return false;
    _candrv_CanMsg request{};
    // An SDO request to node 3 goes out on 0x600 + 3; the reply comes back on 0x580 + 3 = 0x583.
    request.id = 0x603;
    request.len = 8;
    // Command byte 0x40 asks for an upload, followed by index 0x6041 low byte first (0x41, 0x60)
    // and sub-index 0.
    const uint8_t upload[8] = {0x40, 0x41, 0x60, 0x00, 0, 0, 0, 0};
    std::memcpy(request.data, upload, 8);
    // A failed write leaves answered false, which skips the wait loop, so the call returns false
    // at once.
    bool answered = candrv_writeMessage(handle, &request) == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool seen = false;
    while (answered && !seen && std::chrono::steady_clock::now() < deadline) {
        _candrv_CanMsg reply{};
        // A read that brings nothing just loops back to check the deadline.
        if (candrv_readMessage(handle, &reply, 50) != 0) continue;
        // Masking with 0xE0 keeps only the command's top bits, so an upload response matches
        // whatever its size bits are; bytes 1 and 2 must echo index 0x6041.
        seen = reply.id == 0x583 && (reply.data[0] & 0xE0) == 0x40 && reply.data[1] == 0x41 &&
               reply.data[2] == 0x60;
    }
    candrv_freeDLL(handle);
    return seen;
}

class TestBenchKinds : public testing::TestWithParam<candrv_DevType> {};

TEST_P(TestBenchKinds, AdapterReachesAJointOfTheBench) {
    // Every kind opens device index 0, so joint 3 on bus 0 is the one each kind must reach.
    simkit::TestBench bench({"--joints", "0:3"});
    EXPECT_TRUE(joint3Answers(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TestBenchKinds,
                         testing::Values(CANDRV_DEV_CONTROLCAN, CANDRV_DEV_CANABLE,
                                         CANDRV_DEV_ZLG));

TEST(TestBench, ControlReachesJointsAndInspectReadsThem) {
    // --set writes 0x6065:0 in the joints from the options, here joint 5 on bus 1, and inspect()
    // reads that value back.
    simkit::TestBench bench({"--buses", "2", "--joints", "1:5", "--set", "0x6065:0=4321"});
    EXPECT_EQ(bench.joint(5, 1).inspect(
                  [](const simjoint::SimJoint& j) { return j.dictionary().getUInt(0x6065, 0); }),
              4321u);
    EXPECT_EQ(bench.control("joint bus=1 node=5 silent on").rfind("ok", 0), 0u);
    // Node 5 exists only on bus 1, so the same command for bus 0 fails, and joint(5, 0) throws.
    EXPECT_EQ(bench.control("joint bus=0 node=5 silent on").rfind("error", 0), 0u);
    EXPECT_THROW(bench.joint(5, 0), std::out_of_range);
}

TEST(TestBench, NoJointsMeansAnEmptyBus) {
    simkit::TestBench bench({"--no-joints"});
    EXPECT_THROW(bench.joint(1), std::out_of_range);
    // With no joint no answer can come, so a short wait is enough and keeps the test quick.
    EXPECT_FALSE(joint3Answers(CANDRV_DEV_CONTROLCAN, 300));
}

TEST(TestBench, AddedJointHasItsOwnConfigurationAndAnswers) {
    simkit::TestBench bench({"--joints", "0:1"});
    simjoint::JointConfig config;
    config.nodeId = 3;
    config.preset.deviceName = "added joint";
    sim::JointParticipant& added = bench.addJoint(config);
    // joint() finds added joints too, and returns the very object that addJoint() gave.
    EXPECT_EQ(&bench.joint(3), &added);
    EXPECT_EQ(bench.joint(3).inspect(
                  [](const simjoint::SimJoint& j) { return j.dictionary().getString(0x1008, 0); }),
              "added joint");
    EXPECT_TRUE(joint3Answers(CANDRV_DEV_CONTROLCAN));
    // Adding node 3 a second time is refused.
    EXPECT_THROW(bench.addJoint(config), std::invalid_argument);
    config.nodeId = 1;
    EXPECT_THROW(bench.addJoint(config), std::invalid_argument);  // the options' joint
    EXPECT_THROW(bench.addJoint(config, 1), std::out_of_range);   // no bus 1
}

TEST(TestBench, EachBenchHasItsOwnSocketAndRemovesIt) {
    std::string first;
    {
        simkit::TestBench bench;
        first = bench.socketPath();
        // The socket file exists while the bench runs; once both benches have gone it must be
        // gone.
        struct stat st {};
        ASSERT_EQ(::stat(first.c_str(), &st), 0);
        // A second bench alive at the same time takes the next path from claimSocketPath's
        // counter.
        simkit::TestBench second;
        EXPECT_NE(second.socketPath(), first);
    }
    struct stat st {};
    EXPECT_NE(::stat(first.c_str(), &st), 0);
    // Bus 9 is not among the bench's buses, so the host does not start and the constructor throws.
    EXPECT_THROW(simkit::TestBench({"--joints", "9:1"}), std::runtime_error);
}

}  // namespace
