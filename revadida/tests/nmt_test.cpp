// NMT commands, node-state requests and waits, raw frames and the frame callbacks.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "nodefixture.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

class Nmt : public NodeFixture {
protected:
    // The last frame the node heard, waiting for count frames in all (long enough for a loaded
    // machine: a frame that arrives ends the wait at once).
    simbus::Frame lastFrame(size_t count) {
        EXPECT_TRUE(node_->waitForFrames(count, milliseconds(5000)));
        const auto frames = node_->frames();
        return frames.empty() ? simbus::Frame{} : frames.back();
    }
};

TEST_F(Nmt, CommandFramesCarryCommandAndNode) {
    struct Case {
        uint8_t nodeId;
        int command;
    };
    const Case cases[] = {{kNode, REVADIDA_NMT_START}, {0, REVADIDA_NMT_RESET_NODE}, {kNode, 0x33}};
    size_t count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(0, revadida_setNodeState(kBus0, c.nodeId, revadida_NMTState(c.command)));
        const simbus::Frame frame = lastFrame(++count);
        EXPECT_EQ(0u, frame.id);
        ASSERT_EQ(2, frame.len);
        EXPECT_EQ(c.command, frame.data[0]);
        EXPECT_EQ(c.nodeId, frame.data[1]);
    }
    EXPECT_EQ(1, revadida_setNodeState(9, kNode, REVADIDA_NMT_START));
}

TEST_F(Nmt, RequestToAllNodesSendsGuardingRequestAndClearsTheTable) {
    ASSERT_EQ(0, _revadida_requestNodeState(kBus0, 0));
    const simbus::Frame frame = lastFrame(1);
    EXPECT_EQ(0x700u | simbus::kIdRemote, frame.id);
    EXPECT_EQ(0, frame.len);
    for (const uint8_t nodeId : {uint8_t(1), uint8_t(kNode), uint8_t(127), uint8_t(0x80)}) {
        revadida_NodeState state = REVADIDA_NODE_OPERATIONAL;
        EXPECT_EQ(0, _revadida_queryNodeState(nodeId, &state));
        EXPECT_EQ(REVADIDA_NODE_UNKNOWN, state);
    }
}

TEST_F(Nmt, NodeStateWaitsForTheAnswer) {
    node_->setGuardAnswer(REVADIDA_NODE_OPERATIONAL, milliseconds(20));
    revadida_NodeState state = REVADIDA_NODE_UNKNOWN;
    auto start = steady_clock::now();
    // The wait ends with the answer, 20 ms after the request, far from the time-out; the
    // time-out is long so that a loaded machine cannot miss the answer.
    EXPECT_EQ(0, revadida_getNodeState(kBus0, kNode, &state, 3000));
    EXPECT_GE(elapsedMs(start), 19);
    EXPECT_LT(elapsedMs(start), 1500);
    EXPECT_EQ(REVADIDA_NODE_OPERATIONAL, state);

    node_->setGuardAnswer(-1, milliseconds(0));
    start = steady_clock::now();
    EXPECT_EQ(100, revadida_getNodeState(kBus0, kNode, &state, 100));
    EXPECT_GE(elapsedMs(start), 101);
    EXPECT_EQ(REVADIDA_NODE_UNKNOWN, state);
}

TEST_F(Nmt, NodeIdsBeyondTheTableAreAskedButNeverAnswer) {
    ASSERT_EQ(0, _revadida_requestNodeState(kBus0, 0x80));
    const simbus::Frame frame = lastFrame(1);
    EXPECT_EQ(0x780u | simbus::kIdRemote, frame.id);
    EXPECT_EQ(0, frame.len);
    revadida_NodeState state = REVADIDA_NODE_OPERATIONAL;
    EXPECT_EQ(0, _revadida_queryNodeState(0xFF, &state));
    EXPECT_EQ(REVADIDA_NODE_UNKNOWN, state);

    state = REVADIDA_NODE_OPERATIONAL;
    const auto start = steady_clock::now();
    EXPECT_EQ(100, revadida_getNodeState(kBus0, 0x90, &state, 30));
    EXPECT_GE(elapsedMs(start), 31);
    EXPECT_EQ(REVADIDA_NODE_UNKNOWN, state);
}

TEST_F(Nmt, RawDataFrames) {
    const uint8_t sync[] = {0};
    EXPECT_EQ(0, revadida_writeCanData(kBus0, 0x80, sync, 1));
    simbus::Frame frame = lastFrame(1);
    EXPECT_EQ(0x80u, frame.id);
    EXPECT_EQ(1, frame.len);
    EXPECT_EQ(0, frame.data[0]);

    EXPECT_EQ(0, revadida_writeCanData(kBus0, 0x123, nullptr, 0));
    frame = lastFrame(2);
    EXPECT_EQ(0x123u, frame.id);
    EXPECT_EQ(0, frame.len);

    const uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(100, revadida_writeCanData(kBus0, 0x124, nine, 9));
    EXPECT_EQ(100, revadida_writeCanData(kBus0, 0x125, nullptr, 2));
    _revadida_CanMsg tooLong{0x126, 0, 0, 9, {}};
    EXPECT_EQ(100, revadida_writeCanMsg(kBus0, &tooLong));
    EXPECT_EQ(1, revadida_writeCanData(9, 0x80, sync, 1));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(2u, node_->frames().size());
}

std::mutex callbackMutex;
std::vector<std::pair<uint8_t, _revadida_CanMsg>> sentFrames;
const _revadida_CanMsg* sentRecord = nullptr;
std::vector<_revadida_CanMsg> receivedFrames;

void recordSent(uint8_t devIndex, const _revadida_CanMsg* frame) {
    std::lock_guard<std::mutex> lock(callbackMutex);
    sentFrames.emplace_back(devIndex, *frame);
    sentRecord = frame;
}

void recordReceived(uint8_t, const _revadida_CanMsg* frame) {
    std::lock_guard<std::mutex> lock(callbackMutex);
    receivedFrames.push_back(*frame);
}

TEST_F(Nmt, ExtendedMessageGoesOutWithItsFullIdentifier) {
    revadida_setSendDataCallBack(recordSent);
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        sentFrames.clear();
    }
    const _revadida_CanMsg msg{0x1ABCDEF5, 0, 1, 3, {9, 8, 7}};
    EXPECT_EQ(0, revadida_writeCanMsg(kBus0, &msg));
    const simbus::Frame frame = lastFrame(1);
    EXPECT_EQ(0x1ABCDEF5u | simbus::kIdExtended, frame.id);
    ASSERT_EQ(3, frame.len);
    EXPECT_EQ(7, frame.data[2]);
    std::lock_guard<std::mutex> lock(callbackMutex);
    ASSERT_EQ(1u, sentFrames.size());
    EXPECT_EQ(kBus0, sentFrames[0].first);
    EXPECT_EQ(&msg, sentRecord);
}

TEST_F(Nmt, ExtendedFramesReachTheCallbackButNotTheStack) {
    revadida_setReceiveDataCallBack(recordReceived);
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        receivedFrames.clear();
    }
    ASSERT_EQ(0, _revadida_requestNodeState(kBus0, kNode));
    // Low 16 bits 0x0705: would read as an operational heartbeat of the node.
    simbus::Frame extended;
    extended.id = (0x10000700u + kNode) | simbus::kIdExtended;
    extended.len = 1;
    extended.data[0] = REVADIDA_NODE_OPERATIONAL;
    node_->send(extended);
    // The receive callback sees the frame first; the stack would have it right after.
    const auto deadline = steady_clock::now() + milliseconds(5000);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(callbackMutex);
            if (!receivedFrames.empty()) break;
        }
        if (steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(milliseconds(30));
    revadida_NodeState state = REVADIDA_NODE_INITIALISATION;
    _revadida_queryNodeState(kNode, &state);
    EXPECT_EQ(REVADIDA_NODE_UNKNOWN, state);
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        ASSERT_EQ(1u, receivedFrames.size());
        EXPECT_EQ(0x10000705u, receivedFrames[0].id);
        EXPECT_EQ(1, receivedFrames[0].extended);
    }
    // The same heartbeat as a standard frame does reach the node table.
    simbus::Frame heartbeat = extended;
    heartbeat.id = 0x700u + kNode;
    node_->send(heartbeat);
    const auto heartbeatDeadline = steady_clock::now() + milliseconds(5000);
    do {
        std::this_thread::sleep_for(milliseconds(1));
        _revadida_queryNodeState(kNode, &state);
    } while (state != REVADIDA_NODE_OPERATIONAL && steady_clock::now() < heartbeatDeadline);
    EXPECT_EQ(REVADIDA_NODE_OPERATIONAL, state);
}

std::atomic<int> queriedFromCallback{0};
std::atomic<int> heartbeatsSent{0};

void queryFromSendCallback(uint8_t, const _revadida_CanMsg* frame) {
    revadida_NodeState state;
    _revadida_queryNodeState(kNode, &state);
    ++queriedFromCallback;
    if (frame->id == 0x77F) ++heartbeatsSent;
}

// The send callback asks for a node's state while the timer thread sends the master's heartbeat
// every millisecond (inside the stack critical section) and another thread streams raw frames:
// the query must not wait for the stack. The stream runs until 300 heartbeats went out beside it.
TEST_F(Nmt, NodeStateQueryFromTheSendCallbackDoesNotHang) {
    constexpr int kHeartbeats = 300;
    const uint16_t heartbeatMs = 1;
    // A request makes the adapter the stack's current one: the heartbeat goes out on it.
    ASSERT_EQ(0, _revadida_requestNodeState(kBus0, kNode));
    ASSERT_EQ(0, revadida_writeLocalDirectory(0x1017, 0, REVADIDA_UINT16, &heartbeatMs));
    revadida_setSendDataCallBack(queryFromSendCallback);
    std::atomic<bool> streamed{false};
    std::thread streamer([&] {
        const uint8_t data[2] = {1, 2};
        while (heartbeatsSent < kHeartbeats) revadida_writeCanData(kBus0, 0x181, data, 2);
        streamed = true;
    });
    const auto deadline = steady_clock::now() + std::chrono::seconds(60);
    while (!streamed && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
    if (!streamed) {
        ADD_FAILURE() << "hung after " << queriedFromCallback << " frames";
        std::_Exit(1);  // the hung threads cannot be joined
    }
    streamer.join();
    const uint16_t off = 0;
    revadida_writeLocalDirectory(0x1017, 0, REVADIDA_UINT16, &off);
    revadida_setSendDataCallBack(nullptr);
    EXPECT_GE(heartbeatsSent.load(), kHeartbeats);
}

TEST(LocalNodeState, RefusedChangeGives100) {
    RevadidaBench bench;
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    EXPECT_EQ(100, revadida_setLocalNodeState(REVADIDA_NODE_UNKNOWN));
    EXPECT_EQ(0, revadida_setLocalNodeState(REVADIDA_NODE_OPERATIONAL));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
}

}  // namespace
}  // namespace revadidatest
