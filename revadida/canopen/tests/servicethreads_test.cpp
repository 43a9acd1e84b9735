// The services under real threads: a caller thread running SDO transfers the
// way the joint library does (one stack call at a time inside the critical
// section, polling without holding it), a receive thread dispatching the
// frames of a joint record, and the timer thread running heartbeat, SYNC,
// PDO and SDO time-out alarms, all at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "servicefixture.h"
#include "testnode.h"

using namespace canopentest;

namespace {

// Frames between the master and the joint, carried by a receive thread.
class ThreadBus {
public:
    ThreadBus(struct_CO_Data* master, struct_CO_Data* joint) : master_(master), joint_(joint) {
        instance() = this;
        setCanSendHook(&onSend);
        thread_ = std::thread([this] { run(); });
    }
    ~ThreadBus() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        setCanSendHook(nullptr);
        instance() = nullptr;
    }

private:
    static ThreadBus*& instance() {
        static ThreadBus* bus = nullptr;
        return bus;
    }
    static uint8_t onSend(const CO_CanFrame* frame) {
        ThreadBus* bus = instance();
        {
            std::lock_guard<std::mutex> lock(bus->mutex_);
            bus->queue_.push_back(*frame);
        }
        bus->wake_.notify_one();
        return 0;
    }
    // Requests to the joint (0x605, guard requests, SYNC) go to the joint,
    // everything else to the master.
    struct_CO_Data* destination(const CO_CanFrame& f) const {
        const bool toJoint = f.cobId == 0x605 || f.cobId == 0x080 || (f.cobId == 0x705 && f.rtr);
        return toJoint ? joint_ : master_;
    }
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            const CO_CanFrame f = queue_.front();
            queue_.pop_front();
            lock.unlock();
            EnterMutex();
            canDispatch(destination(f), &f);
            LeaveMutex();
            lock.lock();
        }
    }

    struct_CO_Data* master_;
    struct_CO_Data* joint_;
    std::mutex mutex_;  // guards queue_ and stop_; never held into the stack
    std::condition_variable wake_;
    std::deque<CO_CanFrame> queue_;
    bool stop_ = false;
    std::thread thread_;
};

TEST(ServiceThreads, TransfersRunWhileAlarmsAndDispatchRun) {
    StackHarness h;
    TestNode joint(5, true);
    TimerSetClock(nullptr);
    TimerInit();
    ThreadBus bus(h.d(), joint.d());

    struct_CO_Data* master = h.d();
    uint32_t size = 4;
    uint32_t consumer = (5u << 16) | 500;
    uint32_t request = 0x605;
    uint32_t answer = 0x585;
    uint8_t node = 5;
    uint16_t heartbeatMs = 5;
    locked([&] {
        setNodeId(master, 127);
        setState(master, CO_STATE_INITIALISATION);
        setState(master, CO_STATE_OPERATIONAL);
        setState(joint.d(), CO_STATE_INITIALISATION);
        _setODentry(master, 0x1016, 1, &consumer, &size, 0, 0);
        _setODentry(master, 0x1280, 1, &request, &size, 0, 0);
        _setODentry(master, 0x1280, 2, &answer, &size, 0, 0);
        size = 1;
        _setODentry(master, 0x1280, 3, &node, &size, 0, 0);
        size = 2;
        _setODentry(joint.d(), 0x1017, 0, &heartbeatMs, &size, 0, 0);  // restarts heartbeat
        return 0;
    });
    // The master sends SYNC every 2 ms and an event-timed PDO every 3 ms.
    uint32_t syncPeriod = 2000;
    uint32_t syncCob = 0x40000080;
    uint32_t mapping = 0x60400010;
    uint8_t one = 1;
    uint8_t eventType = 0xFF;
    uint16_t eventMs = 3;
    size = 4;
    _setODentry(master, 0x1A00, 1, &mapping, &size, 0, 0);
    size = 1;
    _setODentry(master, 0x1A00, 0, &one, &size, 0, 0);
    size = 2;
    _setODentry(master, 0x1800, 5, &eventMs, &size, 0, 0);
    size = 1;
    _setODentry(master, 0x1800, 2, &eventType, &size, 0, 0);
    size = 4;
    _setODentry(master, 0x1006, 0, &syncPeriod, &size, 0, 0);
    _setODentry(master, 0x1005, 0, &syncCob, &size, 0, 0);
    StartTimerLoop(nullptr);

    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) (void)getNodeState(master, 5);
    });

    int completed = 0;
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t value = 0x1000 + i;
        ASSERT_EQ(locked([&] { return writeNetworkDict(master, 5, 0x2000, 0, 4, 0, &value, 0); }),
                  0);
        uint32_t code = 0;
        uint8_t state;
        while ((state = locked([&] { return getWriteResultNetworkDict(master, 5, &code); })) ==
               CO_SDO_DOWNLOADING) {
        }
        ASSERT_EQ(state, CO_SDO_FINISHED);
        ASSERT_EQ(locked([&] { return readNetworkDict(master, 5, 0x2000, 0, 0, 0); }), 0);
        uint32_t got = 0;
        uint32_t capacity = 4;
        while ((state = locked([&] {
                    return getReadResultNetworkDict(master, 5, &got, &capacity, &code);
                })) == CO_SDO_UPLOADING) {
        }
        ASSERT_EQ(state, CO_SDO_FINISHED);
        EXPECT_EQ(got, value);
        locked([&] { return closeSDOtransfer(master, 5, CO_SDO_CLIENT); });
        ++completed;
    }
    done = true;
    watcher.join();
    StopTimerLoop(nullptr);
    EXPECT_EQ(completed, 200);
    EXPECT_EQ(getNodeState(master, 5), CO_STATE_PRE_OPERATIONAL);  // kept alive by heartbeats
    locked([&] { return setState(master, CO_STATE_STOPPED); });
}

}  // namespace
