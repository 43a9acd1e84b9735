// Opening and closing adapters: double open, unknown index, a refused open, reopen, and closing
// while other threads transfer and send raw frames.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "nodefixture.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr uint16_t kLifecycleObject = 0x2002;

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        node_ = std::make_unique<ScriptedNode>(bench_.bus(kBus0), kNode);
        node_->setObject(kLifecycleObject, 0, {0x44, 0x33, 0x22, 0x11});
    }

    // Returns the read's status, except that a successful read of any value but 0x11223344 gives
    // -1, so 0 means the node's four bytes arrived, taken low byte first (0x44, 0x33, 0x22, 0x11
    // read as 0x11223344).
    int readObject(uint32_t timeoutMs = 500) {
        uint32_t value = 0;
        const int status = revadida_readDirectory(kBus0, kNode, kLifecycleObject, 0,
                                                  REVADIDA_UINT32, &value, timeoutMs);
        return status == 0 && value != 0x11223344u ? -1 : status;
    }

    RevadidaBench bench_;
    std::unique_ptr<ScriptedNode> node_;
};

// A second open of an index already open gives 2, whatever the device kind, and leaves the first
// adapter working; once freed, the index is unknown, so a second free gives 1.
TEST_F(Lifecycle, SecondOpenOfAnIndexGives2AndTheFirstKeepsRunning) {
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    EXPECT_EQ(2, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    EXPECT_EQ(2, openAdapter(REVADIDA_DEV_ZLG_CANFD, kBus0));
    EXPECT_EQ(0, readObject());
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    EXPECT_EQ(1, revadida_freeDLL(kBus0));
}

TEST_F(Lifecycle, FreeOfAnUnknownIndexLeavesTheOthersRunning) {
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    // Index 200 was never opened: its free gives 1 and does not touch the adapter on kBus0.
    EXPECT_EQ(1, revadida_freeDLL(200));
    EXPECT_EQ(0, readObject());
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    // After the free, a transfer on the closed index gives 1, the same status as an index never
    // opened.
    EXPECT_EQ(1, readObject());
}

TEST_F(Lifecycle, RefusedOpenThenSucceedingOpen) {
    // An unknown device kind and a bus that does not exist both give 100, and neither leaves an
    // open index behind: freeing 40 gives 1.
    EXPECT_EQ(100, openAdapter(revadida_DeviceType(7), kBus0));
    EXPECT_EQ(100, openAdapter(REVADIDA_DEV_CONTROLCAN, 40));  // no such bus
    EXPECT_EQ(1, revadida_freeDLL(40));
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    EXPECT_EQ(0, readObject());
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
}

TEST_F(Lifecycle, ReopenStartsANewReceiveThread) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
        EXPECT_EQ(0, readObject()) << round;
        EXPECT_EQ(0, revadida_freeDLL(kBus0));
    }
}

TEST_F(Lifecycle, StackFramesAfterCloseGoNowhere) {
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    EXPECT_EQ(0, readObject());  // the stack's frames now go to this adapter
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    // Forgets the frames heard so far, so the check below sees only frames sent after the close.
    node_->clear();
    // Entering pre-operational resets every node; the adapter that was addressed last is gone.
    EXPECT_EQ(0, revadida_setLocalNodeState(REVADIDA_NODE_PRE_OPERATIONAL));
    EXPECT_EQ(0, revadida_setLocalNodeState(REVADIDA_NODE_OPERATIONAL));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_TRUE(node_->frames().empty());
}

TEST_F(Lifecycle, CloseDuringTransfersAndRawSends) {
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    // Each answer comes 30 ms late, so transfers are still waiting when the free runs 120 ms in.
    node_->setAnswerDelay(milliseconds(30));
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    threads.reserve(3);
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!stop) {
                const int status = readObject(200);
                // While the adapter closes, a call may succeed (0) or find the index gone (1); any
                // other status counts against the test.
                if (status != 0 && status != 1) ++unexpected;
            }
        });
    threads.emplace_back([&] {
        const uint8_t data[2] = {1, 2};
        while (!stop) {
            const int status = revadida_writeCanData(kBus0, 0x181, data, 2);
            if (status != 0 && status != 1) ++unexpected;
        }
    });
    std::this_thread::sleep_for(milliseconds(120));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    EXPECT_EQ(1, readObject());
    const uint8_t data[1] = {0};
    EXPECT_EQ(1, revadida_writeCanData(kBus0, 0x80, data, 1));
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, unexpected.load());
}

}  // namespace
}  // namespace revadidatest
