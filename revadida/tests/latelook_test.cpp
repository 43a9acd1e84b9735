// Calls whose caller the host runs late: the caller is held before its first look at its call
// until the library took the frame that ended the call, and the call's deadline has passed by
// then. A call whose last frame the library took before its deadline reports how it ended (the
// value read, the write done, the node's state); one whose last frame came only after its deadline
// fails as a time-out. The library's clock is moved past a long deadline instead of waiting for
// it, and the scripted node answers after a short one: no outcome depends on how fast the host
// runs the library's threads.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "librarysdolog.h"
#include "nodefixture.h"
#include "simbusprotocol.h"
#include "stackevents.h"

namespace revadidatest {
namespace {

using revadida::StackEvents;
using LibraryClock = StackEvents::Clock;
using std::chrono::milliseconds;

constexpr uint16_t kHeldObject = 0x2001;
constexpr uint16_t kDeviceName = 0x1008;
// A call answered in time: a deadline far beyond any answer of the scripted node, which the test
// passes by moving the library's clock on, never by waiting.
constexpr uint32_t kLongTimeoutMs = 60000;
// A call answered after its deadline: the node answers every request kLateBy after it heard it,
// the call's deadline comes kShortTimeoutMs + 1 ms after the call began, before its request.
constexpr uint32_t kShortTimeoutMs = 10;
constexpr milliseconds kLateBy{60};
// The bound of the hold's wait for the call's last frame: far beyond any answer of the node.
constexpr std::chrono::seconds kHoldBound{10};

uint16_t objectOf(const _revadida_CanMsg& frame) {
    return uint16_t(frame.data[1] | frame.data[2] << 8);
}

bool fromNodeSdo(const _revadida_CanMsg& frame) {
    return frame.id == kSdoAnswerBase + kNode && frame.remote == 0 && frame.len == 8;
}

// The frames that end each kind of call.
bool isUploadAnswer(const _revadida_CanMsg& frame) {
    return fromNodeSdo(frame) && (frame.data[0] & 0xE0) == 0x40 && objectOf(frame) == kHeldObject;
}

bool isConfirmation(const _revadida_CanMsg& frame) {
    return fromNodeSdo(frame) && frame.data[0] == kConfirmation && objectOf(frame) == kHeldObject;
}

bool isLastSegment(const _revadida_CanMsg& frame) {
    return fromNodeSdo(frame) && (frame.data[0] & 0xE1) == 0x01;
}

bool isGuardAnswer(const _revadida_CanMsg& frame) {
    return frame.id == 0x700u + kNode && frame.remote == 0 && frame.len == 1;
}

// Holds the caller of one call before its first look: until the library took the frame `last`
// picks (the receive callback notes the library's event count when it comes; the notification of
// its dispatch raises it), and then past the call's deadline (the library's clock is moved on
// when the deadline is still ahead). Installs the receive callback for its lifetime; one at a
// time. Threads: the receive thread and the caller's meet under mutex_.
class Hold {
public:
    using LastFrame = bool (*)(const _revadida_CanMsg& frame);

    explicit Hold(LastFrame last) : last_(last) {
        current_.store(this);
        revadida_setReceiveDataCallBack(onFrame);
        StackEvents::instance().holdLooks(onLook);
    }

    ~Hold() {
        StackEvents::instance().holdLooks(nullptr);
        revadida_setReceiveDataCallBack(nullptr);
        current_.store(nullptr);
    }

    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // After the call: whether the caller was held until its last frame was taken; its deadline;
    // when the frame reached the receive callback (no later than the library took it) and when
    // the hold saw it taken (no sooner), on the library's clock.
    bool released() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }
    LibraryClock::time_point deadline() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return deadline_;
    }
    LibraryClock::time_point cameAt() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cameAt_;
    }
    LibraryClock::time_point takenBy() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return takenBy_;
    }

private:
    static void onFrame(uint8_t, const _revadida_CanMsg* frame) {
        Hold* hold = current_.load();
        if (hold == nullptr || !hold->last_(*frame)) return;
        StackEvents& events = StackEvents::instance();
        std::lock_guard<std::mutex> lock(hold->mutex_);
        if (hold->came_) return;
        hold->came_ = true;
        hold->eventsAtFrame_ = events.events();
        hold->cameAt_ = events.now();
    }

    static void onLook(LibraryClock::time_point deadline) {
        if (Hold* hold = current_.load()) hold->holdCaller(deadline);
    }

    void holdCaller(LibraryClock::time_point deadline) {
        StackEvents& events = StackEvents::instance();
        std::unique_lock<std::mutex> lock(mutex_);
        if (looked_) return;
        looked_ = true;
        deadline_ = deadline;
        const auto bound = std::chrono::steady_clock::now() + kHoldBound;
        while (!came_ || events.events() <= eventsAtFrame_) {
            if (std::chrono::steady_clock::now() > bound) return;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            lock.lock();
        }
        takenBy_ = events.now();
        if (takenBy_ < deadline) events.advance(deadline - takenBy_ + milliseconds(1));
        released_ = true;
    }

    static inline std::atomic<Hold*> current_{nullptr};

    const LastFrame last_;
    mutable std::mutex mutex_;
    bool came_ = false;
    bool looked_ = false;
    bool released_ = false;
    uint64_t eventsAtFrame_ = 0;
    LibraryClock::time_point deadline_{};
    LibraryClock::time_point cameAt_{};
    LibraryClock::time_point takenBy_{};
};

enum class Call { Read, Write, SegmentedRead, NodeState };

struct LateLookCase {
    const char* name;
    Call call;
    Hold::LastFrame last;
    int lateStatus;  // of the call whose last frame came after its deadline
    bool late;
};

void PrintTo(const LateLookCase& c, std::ostream* os) { *os << c.name; }

// What one call did: its status; whether it reported what the node holds (the value read, the
// node's state) or, for a write, whether the node took it; whether the caller's variable is as it
// was before the call (a write has none to change).
struct Outcome {
    int status = -1;
    bool reportsNode = false;
    bool untouched = false;
};

class LateLook : public NodeFixture, public ::testing::WithParamInterface<LateLookCase> {
protected:
    // The round-th call of the case's kind, its node scripted for it.
    Outcome call(Call kind, uint8_t round, uint32_t timeoutMs) {
        Outcome out;
        switch (kind) {
            case Call::Read: {
                const std::vector<uint8_t> bytes{round, 0x5A, 0xA5, 0x3C};
                node_->setObject(kHeldObject, 0, bytes);
                constexpr uint32_t kBefore = 0xEEEEEEEE;
                uint32_t value = kBefore;
                out.status = revadida_readDirectory(kBus0, kNode, kHeldObject, 0, REVADIDA_UINT32,
                                                    &value, timeoutMs);
                out.reportsNode = std::memcmp(&value, bytes.data(), sizeof value) == 0;
                out.untouched = value == kBefore;
                break;
            }
            case Call::Write: {
                const uint32_t value = 0x11223300u + round;
                out.status = revadida_writeDirectory(kBus0, kNode, kHeldObject, 0, REVADIDA_UINT32,
                                                     &value, timeoutMs);
                const std::vector<ObjectWrite> writes = node_->writes();
                out.reportsNode =
                    !writes.empty() && writes.back().bytes.size() == sizeof value &&
                    std::memcmp(writes.back().bytes.data(), &value, sizeof value) == 0;
                out.untouched = true;
                break;
            }
            case Call::SegmentedRead: {
                const std::string name = "held caller, round " + std::to_string(round);
                node_->setObject(kDeviceName, 0, std::vector<uint8_t>(name.begin(), name.end()));
                std::array<char, 64> buffer;
                buffer.fill(0x7F);
                out.status = revadida_getDeviceName(kBus0, kNode, buffer.data(), timeoutMs);
                // An untouched buffer holds no terminator: read no further than its end.
                out.reportsNode =
                    std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size())) == name;
                out.untouched =
                    std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 0x7F; });
                break;
            }
            case Call::NodeState: {
                const revadida_NodeState answer =
                    round == 1 ? REVADIDA_NODE_PRE_OPERATIONAL : REVADIDA_NODE_OPERATIONAL;
                node_->setGuardAnswer(answer, GetParam().late ? kLateBy : milliseconds(0));
                revadida_NodeState state = REVADIDA_NODE_STOPPED;
                out.status = revadida_getNodeState(kBus0, kNode, &state, timeoutMs);
                out.reportsNode = state == answer;
                out.untouched = state == REVADIDA_NODE_UNKNOWN;
                break;
            }
        }
        return out;
    }

    // The time-out aborts the library sent to the node.
    size_t abortsSent() const {
        size_t aborts = 0;
        for (const simbus::Frame& frame : node_->frames())
            if (frame.id == kSdoRequestBase + kNode && frame.data[0] == kAbortCommand) ++aborts;
        return aborts;
    }
};

// Two calls a case: the first after the adapter opened (probes go before it), the second
// without.
TEST_P(LateLook, CallReportsByWhenItsLastFrameWasTaken) {
    const LateLookCase& c = GetParam();
    if (c.late) node_->setAnswerDelay(kLateBy);
    const uint32_t timeoutMs = c.late ? kShortTimeoutMs : kLongTimeoutMs;
    for (const uint8_t round : {uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE("round " + std::to_string(round));
        Hold hold(c.last);
        const Outcome out = call(c.call, round, timeoutMs);
        ASSERT_TRUE(hold.released()) << "the call's last frame never came";
        EXPECT_GT(StackEvents::instance().now(), hold.deadline());
        if (c.late) {
            ASSERT_GE(hold.cameAt(), hold.deadline());
            EXPECT_EQ(c.lateStatus, out.status);
            EXPECT_TRUE(out.untouched);
        } else {
            ASSERT_LT(hold.takenBy(), hold.deadline());
            EXPECT_EQ(0, out.status);
            EXPECT_TRUE(out.reportsNode);
        }
    }
    // A call that ended, in time or not, leaves the server nothing to be told.
    EXPECT_EQ(0u, abortsSent());
}

INSTANTIATE_TEST_SUITE_P(
    HeldPastTheDeadline, LateLook,
    ::testing::Values(
        LateLookCase{"ReadAnsweredInTime", Call::Read, isUploadAnswer, 7, false},
        LateLookCase{"WriteAnsweredInTime", Call::Write, isConfirmation, 8, false},
        LateLookCase{"SegmentedReadAnsweredInTime", Call::SegmentedRead, isLastSegment, 7, false},
        LateLookCase{"NodeStateAnsweredInTime", Call::NodeState, isGuardAnswer, 100, false},
        LateLookCase{"ReadAnsweredLate", Call::Read, isUploadAnswer, 7, true},
        LateLookCase{"WriteAnsweredLate", Call::Write, isConfirmation, 8, true},
        LateLookCase{"SegmentedReadAnsweredLate", Call::SegmentedRead, isLastSegment, 7, true},
        LateLookCase{"NodeStateAnsweredLate", Call::NodeState, isGuardAnswer, 100, true}),
    [](const ::testing::TestParamInfo<LateLookCase>& info) { return info.param.name; });

}  // namespace
}  // namespace revadidatest
