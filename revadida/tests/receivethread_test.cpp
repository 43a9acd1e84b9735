// The receive thread of an open adapter, through each adapter kind: close stops and joins it while
// frames stream in, and an adapter whose reads fail at once (unplugged) neither makes it spin nor
// holds up close, and is read again once it is back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "buspeer.h"
#include "revadida.h"
#include "revadidabench.h"
#include "threadcpu.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// What the receive callback saw; guarded by countMutex.
std::mutex countMutex;
std::condition_variable countChanged;
bool closed = false;
size_t received = 0;
size_t receivedAfterClose = 0;

void countReceived(uint8_t, const _revadida_CanMsg*) {
    {
        std::lock_guard<std::mutex> lock(countMutex);
        ++received;
        if (closed) ++receivedAfterClose;
    }
    countChanged.notify_all();
}

// Waits until the callback has seen count frames or the adapter was closed.
bool waitReceived(size_t count) {
    std::unique_lock<std::mutex> lock(countMutex);
    return countChanged.wait_for(lock, std::chrono::seconds(10), [&] {
        return received >= count || closed;
    }) && received >= count;
}

class ReceiveThread : public ::testing::TestWithParam<revadida_DeviceType> {
protected:
    void TearDown() override {
        revadida_setReceiveDataCallBack(nullptr);
        revadida_freeDLL(kBus0);
    }
};

TEST_P(ReceiveThread, CloseJoinsItWhileFramesStreamIn) {
    RevadidaBench bench;
    simkit::BusPeer peer(bench.bus(kBus0));
    {
        std::lock_guard<std::mutex> lock(countMutex);
        closed = false;
        received = 0;
        receivedAfterClose = 0;
    }
    ASSERT_EQ(0, openAdapter(GetParam(), kBus0));
    revadida_setReceiveDataCallBack(countReceived);
    // Frames one after the other, each taken by the library before the next while it is open.
    std::atomic<bool> stop{false};
    std::thread stream([&] {
        for (size_t sent = 1; !stop; ++sent) {
            peer.send(simkit::BusPeer::frame(0x181, {1, 2, 3}));
            peer.waitSent(sent, 1000);
            waitReceived(sent);
        }
    });
    EXPECT_TRUE(waitReceived(20));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    {
        std::lock_guard<std::mutex> lock(countMutex);
        closed = true;
    }
    countChanged.notify_all();
    // Frames keep coming after close; a receive thread still running would pass them on.
    const size_t sentAtClose = peer.sentCount();
    EXPECT_GE(peer.waitSent(sentAtClose + 50, 10000), sentAtClose + 50);
    stop = true;
    stream.join();
    std::lock_guard<std::mutex> lock(countMutex);
    EXPECT_EQ(0u, receivedAfterClose);
}

// The simulator unplugs the stand-ins of these kinds while they are open.
class FailingAdapter
    : public ::testing::TestWithParam<std::pair<revadida_DeviceType, const char*>> {
protected:
    void TearDown() override { revadida_freeDLL(kBus0); }
};

TEST_P(FailingAdapter, UnpluggedSleepsThenReadsAgainAndCloseEndsItsWait) {
    RevadidaBench bench({"--joints", "0:1"});
    const std::string adapter = std::string("adapter kind=") + GetParam().second + " bus=0 ";
    const std::set<long> before = simkit::threadIds();
    ASSERT_EQ(0, openAdapter(GetParam().first, kBus0));
    // The receive thread, the stack's timer thread (with the process's first open), the adapter's.
    const std::set<long> started = simkit::threadsStartedSince(before);
    uint32_t value = 0;
    ASSERT_EQ(0, revadida_readDirectory(kBus0, kJoint, 0x1000, 0, REVADIDA_UINT32, &value, 3000));

    ASSERT_EQ(0u, bench.sim().control(adapter + "unplugged on").rfind("ok", 0));
    const double cpuStart = simkit::threadsCpuMs(started);
    const auto start = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(300));
    const double wallMs =
        std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
    // A thread that spun on the failing reads would use about all of the time.
    EXPECT_LT(simkit::threadsCpuMs(started) - cpuStart, wallMs / 2);

    ASSERT_EQ(0u, bench.sim().control(adapter + "unplugged off").rfind("ok", 0));
    int status = -1;
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (status != 0 && steady_clock::now() < deadline)
        status = revadida_readDirectory(kBus0, kJoint, 0x1000, 0, REVADIDA_UINT32, &value, 200);
    EXPECT_EQ(0, status);

    ASSERT_EQ(0u, bench.sim().control(adapter + "unplugged on").rfind("ok", 0));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    EXPECT_EQ(0u, bench.sim().control(adapter + "unplugged off").rfind("ok", 0));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ReceiveThread,
                         ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE,
                                           REVADIDA_DEV_ZLG_CANFD));
INSTANTIATE_TEST_SUITE_P(StandIns, FailingAdapter,
                         ::testing::Values(std::make_pair(REVADIDA_DEV_CONTROLCAN, "controlcan"),
                                           std::make_pair(REVADIDA_DEV_ZLG_CANFD, "zlg")),
                         [](const auto& info) { return std::string(info.param.second); });

}  // namespace
}  // namespace revadidatest
