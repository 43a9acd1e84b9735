// Requests whose hand-over to a CANable adapter (kind 11) outlives the write's time-out, against
// the simulated joint answering at once: the virtual adapter takes some requests at once but
// answers their bulk OUT transfer late (the frame is on the bus, its answer comes), and keeps
// others unanswered and untaken while it is busy. The calls alternate writes of 0x6060 that the
// joint takes (1) and refuses (99). A write must succeed only with its own request's answer,
// and a request whose hand-over failed must never reach the bus afterwards.
//
// Everything is judged from a log of every SDO request and answer on the bus, each with the
// moment it went out, and the bus-clock moments each call began and returned:
// the joint answers every request once, at once and in order, so its n-th answer is the answer to
// the n-th request (the library's markers among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

constexpr uint32_t kHandOverShortMs = 100;  // as the main program's calls
constexpr uint32_t kHandOverLongMs = 1000;  // outlasts a stalled hand-over
constexpr int kHandOverRounds = 4;
// Longer than the adapter layer's write time-out, so that its cancel comes first; not so long
// that a request kept back would not reach the bus within the next call, were it not cancelled.
const char* const kLateReply = "bulk-late 150";
const char* const kBusy = "bulk-busy 250";

struct Plan {
    int8_t value;
    uint32_t timeoutMs;
    const char* fault;  // the adapter's, for this call only; nullptr: none
};

// One round: each stall on a write the joint takes and on one it refuses, the calls after a
// stall with the short time-out, so that a stale answer would find them waiting.
const Plan kRound[] = {
    {kTaken, kHandOverShortMs, nullptr},    {kRefused, kHandOverShortMs, nullptr},
    {kTaken, kHandOverLongMs, kLateReply},  {kRefused, kHandOverShortMs, nullptr},
    {kTaken, kHandOverShortMs, kBusy},      {kRefused, kHandOverShortMs, nullptr},
    {kTaken, kHandOverShortMs, kLateReply}, {kRefused, kHandOverShortMs, nullptr},
    {kTaken, kHandOverShortMs, nullptr},    {kRefused, kHandOverLongMs, kLateReply},
    {kTaken, kHandOverShortMs, nullptr},    {kRefused, kHandOverShortMs, kBusy},
};

struct HandOverCall {
    Plan plan;
    int status = -1;
    uint64_t startUs = 0;  // bus clock
    uint64_t endUs = 0;
};

std::string describe(const HandOverCall& call, size_t index) {
    return "call " + std::to_string(index) + " (write " + std::to_string(call.plan.value) +
           ", time-out " + std::to_string(call.plan.timeoutMs) + " ms, fault " +
           (call.plan.fault ? call.plan.fault : "none") + ", status " +
           std::to_string(call.status) + ")";
}

TEST(HandOver, ARequestIsOnTheBusOnlyInsideItsCallAndOnlyItsOwnAnswerCompletesIt) {
    RevadidaBench bench({"--joints", "0:1"});
    ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CANABLE, kBus0));
    const auto adapterFault = [&](const std::string& fault) {
        const std::string reply = bench.sim().control("gsusb bus=0 " + fault);
        EXPECT_EQ(0u, reply.rfind("ok", 0)) << fault << ": " << reply;
    };
    sim::Bus& bus = bench.bus(0);
    SdoBusLog log(bus, kJoint);

    std::vector<HandOverCall> calls;
    for (int round = 0; round < kHandOverRounds; ++round) {
        for (const Plan& plan : kRound) {
            HandOverCall call{plan};
            if (plan.fault) adapterFault(plan.fault);
            call.startUs = bus.nowUs();
            int8_t value = plan.value;
            call.status = revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                                  &value, plan.timeoutMs);
            call.endUs = bus.nowUs();
            if (plan.fault) adapterFault("clear");
            calls.push_back(call);
        }
    }

    // The answers still on their way.
    log.waitAnswers(log.requests().size(), std::chrono::seconds(2));
    std::vector<simbus::Frame> requests;
    std::vector<simbus::Frame> answers;
    for (const SdoBusLog::Entry& entry : log.requests()) requests.push_back(entry.frame);
    for (const SdoBusLog::Entry& entry : log.answers()) answers.push_back(entry.frame);
    ASSERT_EQ(requests.size(), answers.size());

    // Each request went out inside the call that wrote its value: none reached the bus after
    // its call gave up on its hand-over.
    std::vector<std::vector<size_t>> requestsOf(calls.size());
    for (size_t k = 0; k < requests.size(); ++k) {
        const auto owner = std::find_if(calls.begin(), calls.end(), [&](const HandOverCall& call) {
            return requests[k].timestampUs >= call.startUs && requests[k].timestampUs <= call.endUs;
        });
        ASSERT_NE(owner, calls.end()) << "request " << k << " went out between calls";
        const auto index = size_t(owner - calls.begin());
        // A marker of the library goes out inside the call that asks for it, with no value.
        if (isMarker(requests[k].data)) continue;
        EXPECT_EQ(int8_t(requests[k].data[4]), owner->plan.value)
            << "request " << k << " went out during " << describe(*owner, index);
        requestsOf[index].push_back(k);
    }
    int lateSucceeded = 0;
    int busyFailed = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const HandOverCall& call = calls[i];
        if (call.status == 0) {
            EXPECT_EQ(call.plan.value, kTaken) << describe(call, i) << ": a refused write";
            ASSERT_EQ(requestsOf[i].size(), 1u) << describe(call, i);
            const simbus::Frame& answer = answers[requestsOf[i].front()];
            EXPECT_EQ(answer.data[0], 0x60) << describe(call, i) << ": not confirmed";
            EXPECT_LE(answer.timestampUs, call.endUs) << describe(call, i) << ": answered later";
            lateSucceeded += call.plan.fault == kLateReply ? 1 : 0;
        }
        if (call.status == 255) {
            EXPECT_TRUE(requestsOf[i].empty()) << describe(call, i) << ": its request went out";
            busyFailed += call.plan.fault == kBusy ? 1 : 0;
        }
    }
    // Both ways of a stalled hand-over were met: taken late, and kept back and withheld.
    EXPECT_GT(lateSucceeded, 0);
    EXPECT_GT(busyFailed, 0);
    std::printf(
        "%zu calls, %zu requests on the bus, %d stalled hand-overs succeeded, %d withheld\n",
        calls.size(), requests.size(), lateSucceeded, busyFailed);
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
}

}  // namespace
}  // namespace revadidatest
