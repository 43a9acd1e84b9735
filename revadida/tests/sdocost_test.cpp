// What an SDO call costs on a healthy bus: the SDO frames of the joint on the bus (the library's
// requests, the joint's answers and any abort of the master's own) per call, over a run of calls
// in a fixed pattern, judged from the bus (sdobuslog.h). A call is a request and its answer, and a
// marker and its answer more where an earlier frame could stand in the way of its answer:
// - calls of different objects in turn: no marker, exactly 2 frames a call;
// - a write of a value and a read back of the same object, in turn: the joint's confirmation and
//   its answer to the read are not alike (no request has both for its answers), nor are its
//   answer to the read and the next write's confirmation or abort: no marker, 2 frames a call;
// - a read, a write the joint refuses, a read and a write it takes, of one object in turn: the
//   read right after the refusal has a marker go first (a copy of the refused write's request
//   would have the joint abort it again, and that abort fits the read too), the other calls none:
//   2.5 frames a call;
// - one object read back to back: each answer is alike the one before, a marker each, 4 frames a
//   call.
// Every call must end with the status it should (0; 8 for the refused write) and every read
// return the value the joint holds (the one written last, where the pattern writes it).
//
// Through adapter kinds 4, 11 and 42 on a bus paced at 1000 kbit/s, the joint answering at once.
// The frames are counted after warm-up calls of the pattern made after the open (the first call
// after an open has a probe go first, which the joint aborts). Prints the figures per case.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include "everykind.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kCallMs = 300;
constexpr int kWarmUpCalls = 8;  // whole turns of every pattern
constexpr int kCountedCalls = 200;
constexpr milliseconds kAllAnsweredWithin{10000};

// One call of a pattern, of sub-index 0 of index. A write writes value, or a value new at each
// call where changing.
struct Step {
    bool write;
    uint16_t index;
    revadida_DataType type;
    int64_t value;
    bool changing;
    int status;  // the call's status as it should be

    static constexpr Step readOf(uint16_t index, revadida_DataType type) {
        return {false, index, type, 0, false, 0};
    }
    static constexpr Step writeNewOf(uint16_t index, revadida_DataType type) {
        return {true, index, type, 0, true, 0};
    }
    static constexpr Step writeOf(uint16_t index, revadida_DataType type, int64_t value,
                                  int status) {
        return {true, index, type, value, false, status};
    }
};

struct CostPattern {
    const char* name;
    std::array<Step, 4> steps;  // in turn
    size_t stepCount;
    double leastFrames;  // a call
    double mostFrames;
};

const CostPattern kCostPatterns[] = {
    {"DifferentObjects",
     {Step::readOf(kStatusWord, REVADIDA_UINT16), Step::readOf(kModeDisplay, REVADIDA_INT8),
      Step::writeNewOf(kProfileAcceleration, REVADIDA_UINT32),
      Step::readOf(kPositionActual, REVADIDA_INT32)},
     4,
     2.0,
     2.0},
    {"WriteThenReadBack",
     {Step::writeNewOf(kProfileAcceleration, REVADIDA_UINT32),
      Step::readOf(kProfileAcceleration, REVADIDA_UINT32)},
     2,
     2.0,
     2.0},
    {"ReadRefusedReadTaken",
     {Step::readOf(kModeOfOperation, REVADIDA_INT8),
      Step::writeOf(kModeOfOperation, REVADIDA_INT8, kRefused, kRefusedStatus),
      Step::readOf(kModeOfOperation, REVADIDA_INT8),
      Step::writeOf(kModeOfOperation, REVADIDA_INT8, kTaken, 0)},
     4,
     2.0,
     2.6},
    {"OneObjectBackToBack", {Step::readOf(kStatusWord, REVADIDA_UINT16)}, 1, 4.0, 4.0},
};

// One transfer of step with value in the width of T: value is written, or set to what was read.
template <class T>
int transfer(const Step& step, int64_t& value) {
    T v = T(value);
    const int status =
        step.write ? revadida_writeDirectory(kBus0, kJoint, step.index, 0, step.type, &v, kCallMs)
                   : revadida_readDirectory(kBus0, kJoint, step.index, 0, step.type, &v, kCallMs);
    // An 8-bit object is signed (the mode of operation): its value extends its sign.
    value = static_cast<int64_t>(v);  // NOLINT(bugprone-signed-char-misuse)
    return status;
}

int transfer(const Step& step, int64_t& value) {
    switch (step.type) {
        case REVADIDA_INT8:
            return transfer<int8_t>(step, value);
        case REVADIDA_UINT16:
            return transfer<uint16_t>(step, value);
        case REVADIDA_INT32:
            return transfer<int32_t>(step, value);
        default:
            return transfer<uint32_t>(step, value);
    }
}

// The SDO frames of the joint on the bus so far, once every request handed over is answered.
struct BusCount {
    size_t requests = 0;
    size_t answers = 0;
    size_t clientAborts = 0;

    size_t frames() const { return requests + answers + clientAborts; }
};

BusCount countOnceAnswered(const SdoBusLog& log, const LibrarySdoLog& library) {
    EXPECT_TRUE(log.waitAllAnswered(library.requests().size(), kAllAnsweredWithin));
    return {log.requests().size(), log.answers().size(), log.clientAborts().size()};
}

class SdoCallCost
    : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, size_t /* pattern */>> {};

TEST_P(SdoCallCost, FramesACallOnAHealthyBus) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const CostPattern& pattern = kCostPatterns[std::get<1>(GetParam())];
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    // What the joint holds of each object the pattern names, followed through its writes.
    std::map<uint16_t, int64_t> held;
    for (size_t k = 0; k < pattern.stepCount; ++k) {
        char query[32];
        std::snprintf(query, sizeof query, "joint bus=0 node=1 get %04x:0",
                      unsigned(pattern.steps[k].index));
        const std::string reply = bench.sim().control(query);
        ASSERT_EQ(0u, reply.rfind("ok ", 0)) << query << ": " << reply;
        held[pattern.steps[k].index] = std::stoll(reply.substr(3));
    }
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    BusCount before;
    for (int call = 0; call < kWarmUpCalls + kCountedCalls; ++call) {
        if (call == kWarmUpCalls) before = countOnceAnswered(log, library);
        const Step& step = pattern.steps[size_t(call) % pattern.stepCount];
        int64_t value = step.changing ? 1000 + call : step.value;
        library.setCall(call);
        const int status = transfer(step, value);
        library.setCall(-1);
        ASSERT_EQ(step.status, status)
            << "call " << call << (step.write ? ": write of " : ": read of ") << std::hex
            << step.index << std::dec << (step.write ? " = " + std::to_string(value) : "");
        if (step.write && status == 0) held[step.index] = value;
        if (!step.write) {
            EXPECT_EQ(held[step.index], value)
                << "call " << call << ": read of " << std::hex << step.index;
        }
    }
    const BusCount after = countOnceAnswered(log, library);
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    const BusCount counted{after.requests - before.requests, after.answers - before.answers,
                           after.clientAborts - before.clientAborts};
    const double framesACall = double(counted.frames()) / kCountedCalls;
    EXPECT_GE(framesACall, pattern.leastFrames);
    EXPECT_LE(framesACall, pattern.mostFrames);
    long markers = 0;
    for (const LibrarySdoLog::Entry& e : library.requests())
        markers += e.call >= kWarmUpCalls && isMarker(e.frame.data) ? 1 : 0;
    std::printf(
        "kind %d, %s: %d calls after %d warm-up calls: %.3f SDO frames a call (%.1f to %.1f): "
        "%zu requests, %zu answers, %zu aborts of the master's; %.3f markers a call\n",
        int(kind), pattern.name, kCountedCalls, kWarmUpCalls, framesACall, pattern.leastFrames,
        pattern.mostFrames, counted.requests, counted.answers, counted.clientAborts,
        double(markers) / kCountedCalls);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, SdoCallCost,
                         ::testing::Combine(everyKind(),
                                            ::testing::Range(size_t(0), std::size(kCostPatterns))),
                         [](const ::testing::TestParamInfo<SdoCallCost::ParamType>& info) {
                             return std::string(kCostPatterns[std::get<1>(info.param)].name) +
                                    "_kind" + std::to_string(int(std::get<0>(info.param)));
                         });

}  // namespace
}  // namespace revadidatest
