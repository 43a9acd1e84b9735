// Several host threads on one device index, and exports from inside the library's callbacks:
// node checks of present and absent nodes at once (each thread gets its own node's answer),
// inits and frees at once (every 0 leaves a working adapter), the exports a receive or a send
// callback may call and the ones it is refused, a setter racing a running callback, and the send
// and receive callbacks never overlapping, the sent frames reported in bus order.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "buspeer.h"
#include "threadcpu.h"
#include "upgradehost.h"

namespace upgradetest {
namespace {

// The query and SDO windows the test chooses, wide enough for a loaded machine (an absent node
// costs one of them per check); the node-guarding window is the protocol's fixed 100 ms.
constexpr unsigned kQueryWaitMs = 1500;

// Threads that start their work together and are joined by the destructor.
class Crowd {
public:
    void add(std::function<void()> work) {
        threads_.emplace_back([this, work = std::move(work)] {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                go_.wait(lock, [&] { return started_; });
            }
            work();
        });
    }
    void start() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            started_ = true;
        }
        go_.notify_all();
    }
    ~Crowd() {
        start();
        for (auto& t : threads_) t.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable go_;
    bool started_ = false;
    std::vector<std::thread> threads_;
};

struct NodeAnswer {
    int status;
    std::string text;
    upgrade_FMType fm;
    upgrade_MotorType motor;
};

// The outputs start as "untouched" with a type pair that no answer gives (an application is motor
// type 2, a boot loader fmType 1).
NodeAnswer nodeCheck(int devIndex, unsigned node, unsigned timeoutMs = kQueryWaitMs) {
    char text[29] = "untouched";
    upgrade_FMType fm = UPGRADE_FM_APPLICATION;
    upgrade_MotorType motor = UPGRADE_MOTOR_BOOTLOADER;
    const int status = upgrade_nodeCheck(devIndex, node, text, &fm, &motor, timeoutMs);
    return {status, text, fm, motor};
}

_upgrade_CanMsg frameOn(uint32_t id, uint8_t first = 0) {
    _upgrade_CanMsg msg{};
    msg.id = id;
    msg.len = 2;
    msg.data[0] = first;
    return msg;
}

class UpgradeConcurrency : public ::testing::TestWithParam<AdapterKind> {
protected:
    explicit UpgradeConcurrency(const std::vector<std::string>& args = {"--joints", "0:1",
                                                                        "--device-name",
                                                                        "RJ08M Joint"})
        : bench(args), host(HostRecorder::fresh()) {}
    ~UpgradeConcurrency() override {
        upgrade_freeDLL(kDev);
        upgrade_freeDLL(1);
        HostRecorder::fresh();
    }
    void open(int devIndex = kDev) {
        ASSERT_EQ(upgrade_initDLL(GetParam().devType, devIndex, 0, UPGRADE_BAUD_1000K), 0);
    }

    simkit::TestBench bench;
    HostRecorder& host;
};

class UpgradeNodeChecks : public UpgradeConcurrency {
protected:
    // Node 2 in its boot loader, node 3 in its application, no node 1.
    UpgradeNodeChecks()
        : UpgradeConcurrency({"--joints", "0:2,3", "--device-name", "RJ08M Joint"}) {}
};

// A joint's node-guarding answer has the protocol's fixed 100 ms, which a heavily loaded machine
// can miss: a check of the running joint (node 3) may then end without an answer, but it must
// never give another answer than its own. The absent node never answers, and the boot loader has
// the test's wide query window.
TEST_P(UpgradeNodeChecks, EachThreadGetsItsOwnNodesAnswer) {
    open();
    ASSERT_EQ(upgrade_execute(kDev, 2, UPGRADE_FM_BOOTLOADER), 0);
    ASSERT_TRUE(waitUntil([&] { return firmwareOf(bench, 2) == simjoint::Firmware::BootLoader; }));
    constexpr int kRounds = 5;
    const NodeAnswer none{100, "untouched", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_BOOTLOADER};
    std::mutex mutex;
    std::vector<std::string> wrong;
    std::atomic<int> matched[4] = {{0}, {0}, {0}, {0}};
    const auto check = [&](unsigned node, const NodeAnswer& expected, bool mayMissGuarding) {
        for (int round = 0; round < kRounds; ++round) {
            const NodeAnswer got = nodeCheck(kDev, node);
            const auto same = [&](const NodeAnswer& a) {
                return got.status == a.status && got.text == a.text && got.fm == a.fm &&
                       got.motor == a.motor;
            };
            if (same(expected)) {
                ++matched[node];
            } else if (!(mayMissGuarding && same(none))) {
                std::lock_guard<std::mutex> lock(mutex);
                wrong.push_back("node " + std::to_string(node) + " round " + std::to_string(round) +
                                ": " + std::to_string(got.status) + " \"" + got.text + "\"");
            }
        }
    };
    {
        Crowd crowd;
        crowd.add([&] { check(1, none, false); });
        crowd.add([&] {
            check(2, {0, "rl.v01.00.05.00", UPGRADE_FM_BOOTLOADER, UPGRADE_MOTOR_BOOTLOADER},
                  false);
        });
        for (int i = 0; i < 2; ++i)
            crowd.add([&] {
                check(3,
                      {0, "RJ08M JointV2.0CANFD", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_REVADIDA},
                      true);
            });
        crowd.start();
    }
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    EXPECT_EQ(matched[1].load(), kRounds);
    EXPECT_EQ(matched[2].load(), kRounds);
    EXPECT_GT(matched[3].load(), 0) << "the running joint never answered";
}

// Working: a frame sent reaches the bus, and a frame on the bus reaches the receive callback.
TEST_P(UpgradeConcurrency, InitsAndFreesAtOnceLeaveAWorkingAdapter) {
    simkit::BusPeer peer(bench.bus(0));
    for (uint8_t round = 0; round < 10; ++round) {
        std::atomic<int> inits[2] = {{-1}, {-1}};
        {
            Crowd crowd;
            for (auto& result : inits)
                crowd.add([&] {
                    result = upgrade_initDLL(GetParam().devType, kDev, 0, UPGRADE_BAUD_1000K);
                });
            crowd.start();
        }
        ASSERT_EQ(inits[0], 0) << "round " << int(round);
        ASSERT_EQ(inits[1], 0) << "round " << int(round);
        const _upgrade_CanMsg msg = frameOn(0x321, round);
        ASSERT_EQ(upgrade_writeData(kDev, &msg), 0) << "round " << int(round);
        ASSERT_TRUE(waitUntil([&] {
            for (const simbus::Frame& f : peer.arrived())
                if (f.id == 0x321 && f.data[0] == round) return true;
            return false;
        })) << "round "
            << int(round);
        ASSERT_TRUE(peer.send(simkit::BusPeer::frame(0x123, {round})));
        ASSERT_TRUE(waitUntil([&] {
            for (const _upgrade_CanMsg& m : host.received())
                if (m.id == 0x123 && m.data[0] == round) return true;
            return false;
        })) << "round "
            << int(round);

        std::atomic<int> frees[2] = {{-1}, {-1}};
        {
            Crowd crowd;
            for (auto& result : frees) crowd.add([&] { result = upgrade_freeDLL(kDev); });
            crowd.start();
        }
        std::vector<int> results = {frees[0], frees[1]};
        std::sort(results.begin(), results.end());
        ASSERT_EQ(results, (std::vector<int>{0, 2})) << "round " << int(round);
    }
}

struct CallbackCalls {
    std::atomic<bool> ran{false};
    int upgrade = -1, nodeCheck = -1, writeData = -1, execute = -1, freeDLL = -1, initDLL = -1,
        stop = -1, otherIndex = -1;
    std::string text;
};

class UpgradeCallbacks : public UpgradeConcurrency {
protected:
    UpgradeCallbacks()
        : UpgradeConcurrency({"--buses", "2", "--joints", "0:1", "--device-name", "RJ08M Joint"}) {}
    // The exports of the index, and a send on index 1 (bus 1), from inside a callback.
    void callExports(CallbackCalls& calls) {
        const std::wstring path = wide(writeImage("callback.bin", pattern(100)));
        const _upgrade_CanMsg msg = frameOn(0x322);
        calls.upgrade = upgrade_upgrade(kDev, kNode, UPGRADE_MOTOR_REVADIDA, path.c_str(), 0);
        const NodeAnswer answer = nodeCheck(kDev, kNode);
        calls.nodeCheck = answer.status;
        calls.text = answer.text;
        calls.writeData = upgrade_writeData(kDev, &msg);
        calls.execute = upgrade_execute(kDev, kNode, UPGRADE_FM_APPLICATION);
        calls.freeDLL = upgrade_freeDLL(kDev);
        calls.initDLL = upgrade_initDLL(GetParam().devType, kDev, 0, UPGRADE_BAUD_1000K);
        calls.stop = upgrade_stopUpgrade(kDev);
        calls.otherIndex = upgrade_writeData(1, &msg);
        calls.ran = true;
    }
};

TEST_P(UpgradeCallbacks, ExportsFromTheReceiveCallback) {
    open();
    open(1);
    CallbackCalls calls;
    std::atomic<bool> once{false};
    host.onReceive([&](const _upgrade_CanMsg&) {
        if (!once.exchange(true)) callExports(calls);
    });
    nodeCheck(kDev, kNode);  // its answers reach the receive callback
    ASSERT_TRUE(waitUntil([&] { return calls.ran.load(); }));
    host.onReceive(nullptr);
    // The index's requests wait for replies that only this thread delivers, and the thread
    // exports would wait for its own end.
    EXPECT_EQ(calls.upgrade, 100);
    EXPECT_EQ(calls.nodeCheck, 100);
    EXPECT_EQ(calls.text, "untouched");
    EXPECT_EQ(calls.writeData, 100);
    EXPECT_EQ(calls.execute, 100);
    EXPECT_EQ(calls.freeDLL, 100);
    EXPECT_EQ(calls.initDLL, 100);
    EXPECT_EQ(calls.stop, 0);
    EXPECT_EQ(calls.otherIndex, 0) << "another index's sends are not held up by this thread";
    EXPECT_TRUE(host.reports().empty()) << "no upgrade started";
    EXPECT_EQ(nodeCheck(kDev, kNode).text, "RJ08M JointV2.0CANFD") << "still open";
}

TEST_P(UpgradeCallbacks, ExportsFromTheSendCallback) {
    open();
    open(1);
    CallbackCalls calls;
    host.onSend([&](const _upgrade_CanMsg& m) {
        if (m.id == 0x321) callExports(calls);
    });
    const _upgrade_CanMsg marker = frameOn(0x321);
    ASSERT_EQ(upgrade_writeData(kDev, &marker), 0);
    host.onSend(nullptr);
    ASSERT_TRUE(calls.ran.load());
    EXPECT_EQ(calls.upgrade, 100);
    EXPECT_EQ(calls.nodeCheck, 0);
    EXPECT_EQ(calls.text, "RJ08M JointV2.0CANFD");
    EXPECT_EQ(calls.writeData, 0);
    EXPECT_EQ(calls.execute, 0);
    EXPECT_EQ(calls.freeDLL, 100);
    EXPECT_EQ(calls.initDLL, 100);
    EXPECT_EQ(calls.stop, 0);
    EXPECT_EQ(calls.otherIndex, 0);
    // The frames sent from inside the callback are reported inside it, after the marker.
    const auto sent = host.sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 0x321u);
    EXPECT_EQ(sent[1].id, 0x700 + kNode) << "the node check's guarding request";
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& m) { return m.id == 0x322; }),
              2);
}

// Raw callbacks of the setter and overlap tests; the recording host is registered again after.
std::mutex gGateMutex;
std::condition_variable gGateChanged;
bool gEntered = false, gOpen = false;
std::atomic<bool> gFinished{false};

void gatedSend(const _upgrade_CanMsg*) {
    std::unique_lock<std::mutex> lock(gGateMutex);
    gEntered = true;
    gGateChanged.notify_all();
    gGateChanged.wait(lock, [] { return gOpen; });
    gFinished = true;
}
void otherSend(const _upgrade_CanMsg*) {}

TEST_P(UpgradeConcurrency, ASetterWaitsForTheRunningCallback) {
    open();
    {
        std::lock_guard<std::mutex> lock(gGateMutex);
        gEntered = gOpen = false;
        gFinished = false;
    }
    upgrade_setSendCallFunction(&gatedSend);
    std::thread sender([] {
        const _upgrade_CanMsg msg = frameOn(0x321);
        EXPECT_EQ(upgrade_writeData(kDev, &msg), 0);
    });
    {
        std::unique_lock<std::mutex> lock(gGateMutex);
        gGateChanged.wait(lock, [] { return gEntered; });
    }
    std::atomic<long> setterTid{0};
    std::atomic<bool> setterDone{false};
    std::atomic<bool> finishedWhenSet{false};
    std::thread setter([&] {
        setterTid = syscall(SYS_gettid);
        upgrade_setSendCallFunction(&otherSend);
        finishedWhenSet = gFinished.load();
        setterDone = true;
    });
    // The gate opens once the setter returned or sleeps, waiting for the callback.
    ASSERT_TRUE(waitUntil(
        [&] { return setterDone || (setterTid != 0 && simkit::threadState(setterTid) == 'S'); }));
    {
        std::lock_guard<std::mutex> lock(gGateMutex);
        gOpen = true;
    }
    gGateChanged.notify_all();
    setter.join();
    sender.join();
    EXPECT_TRUE(finishedWhenSet) << "the setter returned while the old callback still ran";
}

std::atomic<int> gInside{0};
std::atomic<int> gMostInside{0};
std::mutex gOrderMutex;
std::vector<uint32_t> gOrder;  // gOrderMutex

void countingCallback(const _upgrade_CanMsg* msg) {
    const int inside = ++gInside;
    int most = gMostInside.load();
    while (inside > most && !gMostInside.compare_exchange_weak(most, inside)) {
    }
    {
        std::lock_guard<std::mutex> lock(gOrderMutex);
        gOrder.push_back(msg->id << 16 | msg->data[0] << 8 | msg->data[1]);
    }
    std::this_thread::yield();
    --gInside;
}

void resetCounting() {
    gInside = 0;
    gMostInside = 0;
    std::lock_guard<std::mutex> lock(gOrderMutex);
    gOrder.clear();
}

// Other frames share the bus with the reported ones (the joint's boot-up may come, and another
// participant talks throughout): the wait ends on the reported frames alone, so the comparison
// never takes a bus that still lacks some of them.
TEST_P(UpgradeConcurrency, SendReportsNeverOverlapAndFollowTheBus) {
    open();
    simkit::BusPeer peer(bench.bus(0));
    simkit::BusPeer other(bench.bus(0));
    resetCounting();
    upgrade_setSendCallFunction(&countingCallback);
    constexpr size_t kFrames = 150;
    constexpr size_t kOtherFrames = 30;
    constexpr uint32_t kIds[] = {0x301, 0x302};
    {
        Crowd crowd;
        for (uint32_t id : kIds)
            crowd.add([id] {
                for (size_t i = 0; i < kFrames; ++i) {
                    _upgrade_CanMsg msg = frameOn(id, uint8_t(i));
                    msg.data[1] = uint8_t(i >> 8);
                    EXPECT_EQ(upgrade_writeData(kDev, &msg), 0);
                }
            });
        crowd.add([&other] {
            for (size_t i = 0; i < kOtherFrames; ++i)
                EXPECT_TRUE(other.send(simkit::BusPeer::frame(0x123, {uint8_t(i), 0})));
        });
        crowd.start();
    }
    // The reported frames as the bus carried them, in the callback's encoding.
    const auto reportedOnBus = [&peer, &kIds] {
        std::vector<uint32_t> codes;
        for (const simbus::Frame& f : peer.arrived())
            if (std::find(std::begin(kIds), std::end(kIds), f.id) != std::end(kIds))
                codes.push_back(f.id << 16 | uint32_t(f.data[0]) << 8 | f.data[1]);
        return codes;
    };
    std::vector<uint32_t> onBus;
    ASSERT_TRUE(waitUntil([&] {
        onBus = reportedOnBus();
        return onBus.size() >= 2 * kFrames;
    })) << onBus.size()
        << " of " << 2 * kFrames << " reported frames on the bus";
    std::lock_guard<std::mutex> lock(gOrderMutex);
    EXPECT_EQ(gMostInside.load(), 1) << "send callbacks overlapped";
    EXPECT_EQ(gOrder, onBus) << "reports in another order than the bus carried the frames";
}

TEST_P(UpgradeCallbacks, ReceiveCallbacksOfTwoDevicesNeverOverlap) {
    open();
    open(1);
    simkit::BusPeer peers[2] = {simkit::BusPeer(bench.bus(0)), simkit::BusPeer(bench.bus(1))};
    resetCounting();
    upgrade_setReceiveCallFunction(&countingCallback);
    constexpr size_t kFrames = 200;
    {
        Crowd crowd;
        for (auto& peer : peers)
            crowd.add([&peer] {
                for (size_t i = 0; i < kFrames; ++i)
                    EXPECT_TRUE(peer.send(simkit::BusPeer::frame(0x400, {uint8_t(i), 0})));
            });
        crowd.start();
    }
    ASSERT_TRUE(waitUntil([] {
        std::lock_guard<std::mutex> lock(gOrderMutex);
        return gOrder.size() >= 2 * kFrames;
    }));
    EXPECT_EQ(gMostInside.load(), 1) << "receive callbacks of two devices overlapped";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeNodeChecks, ::testing::ValuesIn(kAdapterKinds), kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeConcurrency, ::testing::ValuesIn(kAdapterKinds), kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeCallbacks, ::testing::ValuesIn(kAdapterKinds), kindName);

}  // namespace
}  // namespace upgradetest
