// A node's answer window counted on what the library received, while the library's receive thread
// is kept from the answers (held in the receive callback, as on a host that gives it no processor)
// until the window has ended: the node-state wait of vk_jointprobe and the program's scan
// (requests, its window, a drain, then the node table). Every joint whose answer reached the
// adapter within the window is found however long the thread was held; a silent joint and an
// absent node are not. Through each adapter kind. The wait's window is passed by moving the
// library's clock on, never by waiting, so no outcome depends on how fast the host runs anything.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "everykind.h"
#include "guardanswers.h"
#include "revadida.h"
#include "revadidabench.h"
#include "stackevents.h"

namespace revadidatest {
namespace {

using revadida::StackEvents;
using LibraryClock = StackEvents::Clock;
using std::chrono::milliseconds;

constexpr uint8_t kSilentJoint = 3;
// A window far beyond any answer of the joints, which the test passes by moving the library's
// clock on.
constexpr uint32_t kLongWindowMs = 60000;
// Only reached when the bus does not carry an answer: it fails the test.
constexpr std::chrono::seconds kDeliveryWait{10};

struct Node {
    uint8_t id;
    bool answers;
};
// Joints 1 and 2 answer, joint 3 is silent, no joint has id 4.
constexpr Node kNodes[] = {{1, true}, {2, true}, {kSilentJoint, false}, {4, false}};

// A node-guarding answer of node (0: of any node).
bool isGuardAnswer(const _revadida_CanMsg& frame, uint8_t node) {
    const bool ofNode =
        node == 0 ? frame.id > 0x700u && frame.id <= 0x77Fu : frame.id == 0x700u + node;
    return ofNode && frame.remote == 0 && frame.extended == 0;
}

// Keeps the library's receive thread in the receive callback from the first node-guarding answer
// of `node` (0: of any node) until release(): the frames behind it wait unread at the adapter.
// Installs the receive callback for its lifetime; one at a time.
class HeldReceiveThread {
public:
    explicit HeldReceiveThread(uint8_t node) : node_(node) {
        current_.store(this);
        revadida_setReceiveDataCallBack(onFrame);
    }
    ~HeldReceiveThread() {
        release();
        revadida_setReceiveDataCallBack(nullptr);
        current_.store(nullptr);
    }
    HeldReceiveThread(const HeldReceiveThread&) = delete;
    HeldReceiveThread& operator=(const HeldReceiveThread&) = delete;

    // Waits until the receive thread is held; false when no answer came within kDeliveryWait.
    bool awaitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kDeliveryWait, [this] { return held_; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // When the answer reached the callback (no later than it reached the library), on the
    // library's clock; once held.
    LibraryClock::time_point cameAt() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cameAt_;
    }

private:
    static void onFrame(uint8_t, const _revadida_CanMsg* frame) {
        HeldReceiveThread* self = current_.load();
        if (self == nullptr) return;
        if (isGuardAnswer(*frame, self->node_)) self->hold();
    }

    void hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held_) return;
        held_ = true;
        cameAt_ = StackEvents::instance().now();
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

    static inline std::atomic<HeldReceiveThread*> current_{nullptr};

    const uint8_t node_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    LibraryClock::time_point cameAt_{};
};

// At the first look of the node-state wait: once the joint's answer holds the receive thread
// (answering joints only), moves the library's clock past the wait's deadline, then lets the
// receive thread go. The answer is then taken after the deadline, though it came long before.
class WindowEndsUnread {
public:
    WindowEndsUnread(HeldReceiveThread& held, bool answers) : held_(held), answers_(answers) {
        current_.store(this);
        StackEvents::instance().holdLooks(onLook);
    }
    ~WindowEndsUnread() {
        StackEvents::instance().holdLooks(nullptr);
        current_.store(nullptr);
    }
    WindowEndsUnread(const WindowEndsUnread&) = delete;
    WindowEndsUnread& operator=(const WindowEndsUnread&) = delete;

    // Whether the answer held the receive thread before the deadline (answering joints), and the
    // deadline; written on the caller's thread, read by it after the call.
    bool heldInTime() const { return heldInTime_; }
    LibraryClock::time_point deadline() const { return deadline_; }

private:
    static void onLook(LibraryClock::time_point deadline) {
        if (WindowEndsUnread* self = current_.load()) self->firstLook(deadline);
    }

    void firstLook(LibraryClock::time_point deadline) {
        if (looked_) return;
        looked_ = true;
        deadline_ = deadline;
        if (answers_) heldInTime_ = held_.awaitHeld() && held_.cameAt() < deadline;
        StackEvents& events = StackEvents::instance();
        const LibraryClock::time_point now = events.now();
        if (now <= deadline) events.advance(deadline - now + milliseconds(1));
        held_.release();
    }

    static inline std::atomic<WindowEndsUnread*> current_{nullptr};

    HeldReceiveThread& held_;
    const bool answers_;
    bool looked_ = false;
    bool heldInTime_ = false;
    LibraryClock::time_point deadline_{};
};

class NodeStateWindow : public ::testing::TestWithParam<revadida_DeviceType> {
protected:
    void SetUp() override {
        ASSERT_EQ("ok", bench_.sim().control("joint bus=0 node=" + std::to_string(kSilentJoint) +
                                             " silent on"));
        ASSERT_EQ(0, openAdapter(GetParam(), kBus0));
        // The joints' boot-ups, which may reach the adapter after it opened, are taken in first:
        // one that waited unread across a request would count as its answer.
        ASSERT_TRUE(answers_.fence(kDeliveryWait));
        ASSERT_EQ(0, _revadida_drainReceived(kBus0));
    }
    void TearDown() override { revadida_freeDLL(kBus0); }

    RevadidaBench bench_{{"--joints", "0:1,2,3"}};
    simkit::GuardAnswers answers_{bench_.bus(kBus0)};
};

TEST_P(NodeStateWindow, AWaitFindsTheAnswerThatCameWhileTheReceiveThreadWasHeld) {
    for (const Node& node : kNodes) {
        SCOPED_TRACE(int(node.id));
        HeldReceiveThread held(node.id);
        WindowEndsUnread window(held, node.answers);
        revadida_NodeState state = REVADIDA_NODE_UNKNOWN;
        const int status = revadida_getNodeState(kBus0, node.id, &state, kLongWindowMs);
        EXPECT_GT(StackEvents::instance().now(), window.deadline());
        if (node.answers) {
            ASSERT_TRUE(window.heldInTime());
        }
        EXPECT_EQ(node.answers ? 0 : 100, status);
        EXPECT_EQ(node.answers, state != REVADIDA_NODE_UNKNOWN) << state;
    }
}

TEST_P(NodeStateWindow, AScanFindsTheAnswersThatCameWhileTheReceiveThreadWasHeld) {
    HeldReceiveThread held(0);
    for (int node = 1; node <= 127; ++node)
        ASSERT_EQ(0, _revadida_requestNodeState(kBus0, uint8_t(node)));
    // The scan's window ends with the answers at the adapter, the first of them holding the
    // receive thread and the others unread behind it.
    ASSERT_TRUE(answers_.delivered({1, 2}, kDeliveryWait));
    ASSERT_TRUE(held.awaitHeld());
    // Let go only after the drain began: a drain that did not wait for the receive thread finds
    // the table without the answers.
    std::atomic<bool> draining{false};
    std::thread releaser([&] {
        while (!draining.load()) std::this_thread::yield();
        std::this_thread::sleep_for(milliseconds(50));
        held.release();
    });
    draining.store(true);
    EXPECT_EQ(0, _revadida_drainReceived(kBus0));
    revadida_NodeState states[std::size(kNodes)];
    for (size_t i = 0; i < std::size(kNodes); ++i)
        EXPECT_EQ(0, _revadida_queryNodeState(kNodes[i].id, &states[i]));
    releaser.join();
    for (size_t i = 0; i < std::size(kNodes); ++i)
        EXPECT_EQ(kNodes[i].answers, states[i] != REVADIDA_NODE_UNKNOWN)
            << int(kNodes[i].id) << ": " << states[i];
}

TEST(NodeStateWindowExports, DrainRefusesAnAdapterThatIsNotOpen) {
    EXPECT_EQ(1, _revadida_drainReceived(kBus1));
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, NodeStateWindow, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
