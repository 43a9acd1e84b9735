// Synchronous SDO transfers against a scripted node: widths, time-outs, aborts, short and long
// answers, late answers, the client set-up and two adapters at once.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "librarysdolog.h"
#include "nodefixture.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr uint16_t kTransferObject = 0x2001;

struct WidthCase {
    revadida_DataType type;
    std::vector<uint8_t> bytes;  // value, least significant byte first
    uint8_t command;             // expedited download command byte
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << "type " << int(c.type); }

class TransferWidth : public NodeFixture, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(TransferWidth, WriteThenReadBackRoundTrips) {
    const WidthCase& c = GetParam();
    ASSERT_EQ(
        0, revadida_writeDirectory(kBus0, kNode, kTransferObject, 1, c.type, c.bytes.data(), 3000));
    const auto writes = node_->writes();
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(c.bytes, writes[0].bytes);
    const auto frames = node_->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(c.command, frames.back().data[0]);

    std::array<uint8_t, 4> back;
    back.fill(0xEE);
    ASSERT_EQ(0,
              revadida_readDirectory(kBus0, kNode, kTransferObject, 1, c.type, back.data(), 3000));
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), back.begin()));
    // Nothing beyond the value's width is touched.
    for (size_t i = c.bytes.size(); i < back.size(); ++i) EXPECT_EQ(0xEE, back[i]);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWidth, TransferWidth,
    ::testing::Values(WidthCase{REVADIDA_INT8, {0x80}, 0x2F},
                      WidthCase{REVADIDA_INT16, {0x34, 0x82}, 0x2B},
                      WidthCase{REVADIDA_INT32, {0x78, 0x56, 0x34, 0x92}, 0x23},
                      WidthCase{REVADIDA_UINT8, {0xA5}, 0x2F},
                      WidthCase{REVADIDA_UINT16, {0xCD, 0xAB}, 0x2B},
                      WidthCase{REVADIDA_UINT32, {0x01, 0x02, 0x03, 0xF4}, 0x23},
                      WidthCase{REVADIDA_REAL32, {0x00, 0x00, 0xC0, 0x3F}, 0x23}),
    [](const ::testing::TestParamInfo<WidthCase>& info) {
        return "type" + std::to_string(int(info.param.type));
    });

class Transfer : public NodeFixture {};

TEST_F(Transfer, SilentNodeTimesOutAndTheLineIsReused) {
    node_->setObject(kTransferObject, 0, {0x11, 0x22});
    node_->setSilent(true);
    uint16_t value = 0;
    auto start = steady_clock::now();
    EXPECT_EQ(
        7, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT16, &value, 100));
    const long long readMs = elapsedMs(start);
    EXPECT_GE(readMs, 101);
    EXPECT_LT(readMs, 250);
    start = steady_clock::now();
    EXPECT_EQ(
        8, revadida_writeDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT16, &value, 100));
    EXPECT_GE(elapsedMs(start), 101);

    node_->setSilent(false);
    EXPECT_EQ(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT16, &value, 3000));
    EXPECT_EQ(0x2211, value);
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

TEST_F(Transfer, WaitsSleepInsteadOfSpinning) {
    node_->setSilent(true);
    const std::function<int()> waits[] = {
        [] {
            uint32_t value = 0;
            return revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value,
                                          200);
        },
        [] {
            uint32_t value = 0;
            return revadida_writeDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32,
                                           &value, 200);
        },
        [] {
            revadida_NodeState state;
            return revadida_getNodeState(kBus0, kNode, &state, 200);
        },
    };
    for (const auto& wait : waits) {
        const double cpuStart = threadCpuMs();
        EXPECT_NE(0, wait());
        EXPECT_LT(threadCpuMs() - cpuStart, 40.0);
    }
}

TEST_F(Transfer, ReadAndWriteEndWithTheAnswer) {
    node_->setObject(kTransferObject, 0, {1, 2, 3, 4});
    node_->setAnswerDelay(milliseconds(20));
    uint32_t value = 0;
    for (const bool read : {true, false}) {
        // The wait ends with the answer, 20 ms after the request, far from the time-out; the
        // time-out is long so that a loaded machine cannot miss the answer.
        const auto start = steady_clock::now();
        EXPECT_EQ(0, read ? revadida_readDirectory(kBus0, kNode, kTransferObject, 0,
                                                   REVADIDA_UINT32, &value, 3000)
                          : revadida_writeDirectory(kBus0, kNode, kTransferObject, 0,
                                                    REVADIDA_UINT32, &value, 3000));
        EXPECT_GE(elapsedMs(start), 19);
        EXPECT_LT(elapsedMs(start), 1500);
    }
    EXPECT_EQ(0x04030201u, value);
}

// A read whose answer never came is owed: the same read again has a marker go first. With the
// master stopped it may send no SDO frame, and nothing of the read leaves: no marker either.
std::atomic<int> requestsToNode{0};
void countRequestToNode(uint8_t, const _revadida_CanMsg* frame) {
    if (frame->id == kSdoRequestBase + kNode) ++requestsToNode;
}

TEST_F(Transfer, StoppedMasterSendsNoMarker) {
    node_->setObject(kTransferObject, 0, {1, 2, 3, 4});
    node_->setSilent(true);
    uint32_t value = 0;
    ASSERT_NE(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 50));
    node_->setSilent(false);
    revadida_setSendDataCallBack(countRequestToNode);
    requestsToNode = 0;
    ASSERT_EQ(0, revadida_setLocalNodeState(REVADIDA_NODE_STOPPED));
    EXPECT_NE(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 300));
    EXPECT_EQ(0, requestsToNode.exchange(0));
    ASSERT_EQ(0, revadida_setLocalNodeState(REVADIDA_NODE_OPERATIONAL));
    // Operational again, the read goes behind its two probes: the node may still owe answers from
    // before the open (the first read's probes were not answered).
    EXPECT_EQ(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 3000));
    EXPECT_EQ(3, requestsToNode);
}

TEST_F(Transfer, AbortEndsTheCallAtOnce) {
    node_->setAbort(kTransferObject, 2, 0x06090011);
    node_->setObject(kTransferObject, 1, {5, 0, 0, 0});
    uint32_t value = 0;
    for (const bool read : {true, false}) {
        // The abort comes at once: a call that waited for its time-out would take 3 s.
        const auto start = steady_clock::now();
        const int status = read ? revadida_readDirectory(kBus0, kNode, kTransferObject, 2,
                                                         REVADIDA_UINT32, &value, 3000)
                                : revadida_writeDirectory(kBus0, kNode, kTransferObject, 2,
                                                          REVADIDA_UINT32, &value, 3000);
        EXPECT_EQ(read ? 7 : 8, status);
        EXPECT_LT(elapsedMs(start), 3000);
        // The server owes nothing after its abort: the next transfer goes out at once and ends
        // with its own answer.
        ASSERT_EQ(0, revadida_readDirectory(kBus0, kNode, kTransferObject, 1, REVADIDA_UINT32,
                                            &value, 3000));
        EXPECT_EQ(5u, value);
    }
}

TEST_F(Transfer, TimeoutZeroGivesUpAfterTheFirstMillisecond) {
    node_->setObject(kTransferObject, 0, {1, 2, 3, 4});
    // The answer comes 20 ms after the request: a read that waited past the first millisecond
    // would end with it. The time bound is only loose enough for a loaded machine's scheduling.
    node_->setAnswerDelay(milliseconds(20));
    uint32_t value = 0;
    const auto start = steady_clock::now();
    EXPECT_EQ(7,
              revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 0));
    EXPECT_LT(elapsedMs(start), 500);
}

TEST_F(Transfer, ShortAnswerIsZeroFilled) {
    node_->setObject(kTransferObject, 0, {0xAB});
    uint32_t value = 0xFFFFFFFF;
    ASSERT_EQ(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 3000));
    EXPECT_EQ(0xABu, value);
}

TEST_F(Transfer, AnswerLongerThanTheValueFails) {
    node_->setObject(kTransferObject, 0, {1, 2, 3, 4});
    uint8_t value = 0x5A;
    EXPECT_EQ(7,
              revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT8, &value, 50));
    EXPECT_EQ(0x5A, value);
}

TEST_F(Transfer, LateAnswerDoesNotCorruptTheNextRead) {
    node_->setObject(kTransferObject, 1, {0x01, 0x00, 0x00, 0x00});
    node_->setObject(kTransferObject, 2, {0x02, 0x00, 0x00, 0x00});
    node_->setAnswerDelay(milliseconds(150));
    uint32_t value = 0;
    // The first answer comes 150 ms after its request, while the second read waits for its own
    // (long enough for a loaded machine: the second answer itself needs 150 ms).
    EXPECT_EQ(
        7, revadida_readDirectory(kBus0, kNode, kTransferObject, 1, REVADIDA_UINT32, &value, 50));
    ASSERT_EQ(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 2, REVADIDA_UINT32, &value, 3000));
    EXPECT_EQ(2u, value);
}

// A server that answers twice is out of step: the read whose answer was followed by the copy
// cannot tell that answer for its own, and fails without writing the caller's value. Which of the
// two each read sees first (the answer finishing its line, or the copy putting the server out of
// step) is up to the threads; either way a read gives the value with 0, or leaves it with 7.
TEST_F(Transfer, ReadThatCannotTellItsAnswerLeavesTheValue) {
    node_->setObject(kTransferObject, 0, {1, 2, 3, 4});
    node_->setAnswerTwice(true);
    for (int i = 0; i < 20; ++i) {
        uint32_t value = 0xA5A5A5A5;
        const int status =
            revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 40);
        if (status == 0) {
            EXPECT_EQ(0x04030201u, value) << "read " << i;
        } else {
            EXPECT_EQ(7, status) << "read " << i;
            EXPECT_EQ(0xA5A5A5A5u, value) << "read " << i;
        }
    }
}

// A request the ControlCAN or ZLG adapter refused took no frame: it never left, nothing is owed
// for it, and the same read goes at once. The CANable adapter refuses a request whose USB transfer
// failed, which may have moved its bytes all the same: its answer is owed, so the same read asks
// the node for a marker first (the marker's answer says nothing older can come) and then goes;
// a read of another object goes at once.
struct Refusal {
    revadida_DeviceType kind;
    const char* fault;  // the control text that makes the adapter refuse frames, without on/off
    bool owed;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << "kind " << int(r.kind); }

class HandOverRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(HandOverRefused, IsOwedOnlyWhenTheFrameMayHaveMoved) {
    const Refusal& r = GetParam();
    RevadidaBench bench;
    ScriptedNode node(bench.bus(kBus0), kNode);
    node.setObject(kTransferObject, 0, {1, 2, 3, 4});
    node.setObject(kTransferObject, 1, {5, 6, 7, 8});
    ASSERT_EQ(0, openAdapter(r.kind, kBus0));
    // The fault reaches the open adapter on its own time: a raw frame tells when it holds.
    const auto fault = [&](const char* onOff, int rawStatus) {
        const std::string reply = bench.sim().control(std::string(r.fault) + " " + onOff);
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
        const uint8_t data[1] = {0};
        const auto deadline = steady_clock::now() + milliseconds(5000);
        while (revadida_writeCanData(kBus0, 0x7FF, data, 1) != rawStatus &&
               steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_EQ(rawStatus, revadida_writeCanData(kBus0, 0x7FF, data, 1));
    };
    constexpr uint32_t kTimeoutMs = 1000;
    uint32_t value = 0;
    // A first read settles what the node may owe from before the open (its probe's answer).
    ASSERT_EQ(0, revadida_readDirectory(kBus0, kNode, kTransferObject, 1, REVADIDA_UINT32, &value,
                                        kTimeoutMs));
    fault("on", 3);
    EXPECT_EQ(255, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value,
                                          kTimeoutMs));
    fault("off", 0);
    node.clear();

    EXPECT_EQ(0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value,
                                        kTimeoutMs));
    EXPECT_EQ(0x04030201u, value);
    std::vector<simbus::Frame> requests;
    for (const simbus::Frame& frame : node.frames())
        if (frame.id == 0x600u + kNode) requests.push_back(frame);
    ASSERT_EQ(r.owed ? 2u : 1u, requests.size());
    EXPECT_EQ(r.owed, isMarker(requests.front().data));
    node.clear();
    // Its answer could not be taken for a read of another object.
    value = 0;
    EXPECT_EQ(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 1, REVADIDA_UINT32, &value, 3000));
    EXPECT_EQ(0x08070605u, value);
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HandOverRefused,
    ::testing::Values(
        Refusal{REVADIDA_DEV_CONTROLCAN, "adapter kind=controlcan bus=0 fail VCI_Transmit", false},
        Refusal{REVADIDA_DEV_ZLG_CANFD, "adapter kind=zlg bus=0 fail ZCAN_Transmit", false},
        Refusal{REVADIDA_DEV_CANABLE, "gsusb bus=0 bulk-ignore", true}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
        return "kind" + std::to_string(int(info.param.kind));
    });

// A closed adapter hears nothing, but what its node still owes may come after it was opened
// again: a read that timed out before the close owes its answer (150 ms late), and the read
// after the open must not take it for its own.
TEST_F(Transfer, OwedAnswerOutlivesAReopen) {
    node_->setObject(kTransferObject, 0, {1, 0, 0, 0});
    node_->setAnswerDelay(milliseconds(150));
    uint32_t value = 0;
    EXPECT_EQ(
        7, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 50));
    node_->setObject(kTransferObject, 0, {2, 0, 0, 0});
    ASSERT_EQ(0, revadida_freeDLL(kBus0));
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    // Long enough for the owed answer and then this read's own, 150 ms each, on a loaded machine.
    ASSERT_EQ(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value, 3000));
    EXPECT_EQ(2u, value);
}

TEST_F(Transfer, RefusedRequestsSendNothing) {
    uint32_t value = 0;
    struct Case {
        uint8_t nodeId;
        int type;
        int status;
    };
    for (const Case& c :
         {Case{0, REVADIDA_UINT32, 100}, Case{128, REVADIDA_UINT32, 100},
          Case{255, REVADIDA_UINT32, 100}, Case{kNode, 9, 100}, Case{kNode, 1, 100}}) {
        SCOPED_TRACE(int(c.nodeId));
        EXPECT_EQ(c.status, revadida_readDirectory(kBus0, c.nodeId, kTransferObject, 0,
                                                   revadida_DataType(c.type), &value, 20));
        EXPECT_EQ(c.status, revadida_writeDirectory(kBus0, c.nodeId, kTransferObject, 0,
                                                    revadida_DataType(c.type), &value, 20));
    }
    EXPECT_EQ(
        1, revadida_readDirectory(7, kNode, kTransferObject, 0, revadida_DataType(9), &value, 20));
    std::this_thread::sleep_for(milliseconds(20));
    for (const simbus::Frame& frame : node_->frames())
        EXPECT_NE(0x600u, frame.id & 0x780u) << std::hex << frame.id;
}

TEST_F(Transfer, StringsFillTheBufferAndEndWithAZeroWhenShorter) {
    struct Case {
        size_t length;
        int status;
    };
    for (const Case& c : {Case{20, 0}, Case{64, 0}, Case{65, 7}}) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> text(c.length);
        for (size_t i = 0; i < c.length; ++i) text[i] = uint8_t('A' + i % 26);
        node_->setObject(0x1008, 0, text);
        char buffer[64];
        std::memset(buffer, 0x7F, sizeof buffer);
        // A name that fits arrives in up to ten segments: a long time-out, so that a loaded
        // machine cannot turn it into a failure; one that does not fit fails whatever the wait.
        const uint32_t timeoutMs = c.status == 0 ? 3000 : 200;
        EXPECT_EQ(c.status, revadida_getDeviceName(kBus0, kNode, buffer, timeoutMs));
        if (c.status != 0) continue;
        EXPECT_EQ(0, std::memcmp(buffer, text.data(), c.length));
        if (c.length < sizeof buffer) {
            EXPECT_EQ(0, buffer[c.length]);
        }
    }
}

struct PdoReport {
    uint16_t index;
    uint8_t subIndex;
    revadida_DataType type;
    uint32_t value;
};
std::mutex pdoMutex;
std::vector<PdoReport> pdoReports;

void recordPdo(uint16_t index, uint8_t subIndex, revadida_DataType type, void* data) {
    uint32_t value = 0;
    std::memcpy(&value, data, type == REVADIDA_UINT8 ? 1 : 4);
    std::lock_guard<std::mutex> lock(pdoMutex);
    pdoReports.push_back({index, subIndex, type, value});
}

TEST_F(Transfer, EveryTransferReportsTheClientSetUp) {
    node_->setObject(kTransferObject, 0, {7});
    {
        std::lock_guard<std::mutex> lock(pdoMutex);
        pdoReports.clear();
    }
    _revadida_setReceivePDOCallback(recordPdo);
    uint8_t value = 0;
    ASSERT_EQ(
        0, revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT8, &value, 3000));
    std::lock_guard<std::mutex> lock(pdoMutex);
    ASSERT_GE(pdoReports.size(), 3u);
    const PdoReport expected[] = {{0x1280, 1, REVADIDA_UINT32, 0x605},
                                  {0x1280, 2, REVADIDA_UINT32, 0x585},
                                  {0x1280, 3, REVADIDA_UINT8, kNode}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i].index, pdoReports[i].index);
        EXPECT_EQ(expected[i].subIndex, pdoReports[i].subIndex);
        EXPECT_EQ(expected[i].type, pdoReports[i].type);
        EXPECT_EQ(expected[i].value, pdoReports[i].value);
    }
}

// Each test runs in its own process: here no adapter has been opened yet.
TEST(LocalDictionary, WriteBeforeAnyOpenReachesThePdoCallback) {
    {
        std::lock_guard<std::mutex> lock(pdoMutex);
        pdoReports.clear();
    }
    _revadida_setReceivePDOCallback(recordPdo);
    const uint8_t nodeId = 9;
    ASSERT_EQ(0, revadida_writeLocalDirectory(0x1280, 3, REVADIDA_UINT8, &nodeId));
    _revadida_setReceivePDOCallback(nullptr);
    std::lock_guard<std::mutex> lock(pdoMutex);
    ASSERT_EQ(1u, pdoReports.size());
    EXPECT_EQ(0x1280, pdoReports[0].index);
    EXPECT_EQ(3, pdoReports[0].subIndex);
    EXPECT_EQ(9u, pdoReports[0].value);
}

TEST(TwoAdapters, RawFramesOfOneDoNotMoveTheTransfersOfTheOther) {
    RevadidaBench bench;
    ScriptedNode first(bench.bus(kBus0), kNode);
    ScriptedNode second(bench.bus(kBus1), kNode);
    first.setObject(kTransferObject, 0, {0x10, 0, 0, 0});
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus1));
    std::atomic<bool> stop{false};
    std::thread streamer([&] {
        const uint8_t sync[1] = {0};
        while (!stop) revadida_writeCanData(kBus1, 0x80, sync, 1);
    });
    // The node answers every read at once; the time-out is long only so that a loaded machine,
    // with the streamer competing for it, cannot turn a slow answer into a failure. A request
    // sent on the other bus is never answered at all.
    int failures = 0;
    for (int i = 0; i < 50; ++i) {
        uint32_t value = 0;
        if (revadida_readDirectory(kBus0, kNode, kTransferObject, 0, REVADIDA_UINT32, &value,
                                   3000) != 0)
            ++failures;
    }
    stop = true;
    streamer.join();
    EXPECT_EQ(0, failures);
    for (const simbus::Frame& frame : second.frames()) EXPECT_NE(0x600u + kNode, frame.id);
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    EXPECT_EQ(0, revadida_freeDLL(kBus1));
}

TEST(TwoAdapters, SameNodeIdOnTwoBusesEachGetsItsOwn) {
    RevadidaBench bench;
    ScriptedNode first(bench.bus(kBus0), kNode);
    ScriptedNode second(bench.bus(kBus1), kNode);
    first.setObject(kTransferObject, 0, {0x10, 0, 0, 0});
    second.setObject(kTransferObject, 0, {0x20, 0, 0, 0});
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_ZLG_CANFD, kBus1));
    auto readMany = [](uint8_t devIndex, uint32_t expected, int& mismatches) {
        for (int i = 0; i < 50; ++i) {
            uint32_t value = 0;
            // Long time-out: a loaded machine must not turn a slow answer into a mismatch.
            if (revadida_readDirectory(devIndex, kNode, kTransferObject, 0, REVADIDA_UINT32, &value,
                                       3000) != 0 ||
                value != expected)
                ++mismatches;
        }
    };
    int mismatches0 = 0;
    int mismatches1 = 0;
    std::thread t0(readMany, kBus0, 0x10u, std::ref(mismatches0));
    std::thread t1(readMany, kBus1, 0x20u, std::ref(mismatches1));
    t0.join();
    t1.join();
    EXPECT_EQ(0, mismatches0);
    EXPECT_EQ(0, mismatches1);
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    EXPECT_EQ(0, revadida_freeDLL(kBus1));
}

}  // namespace
}  // namespace revadidatest
