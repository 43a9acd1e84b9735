#include "taggedwrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "librarysdolog.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

// Modes the joint takes, and values it refuses (0x06090030); each list names kTagCycle / 2 calls.
constexpr int8_t kAcceptedValues[] = {1, 3, 4, 7, 8, 9, 10, 11, 0, -2, -3, -4};
constexpr int8_t kRefusedValues[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr size_t kTagCycle = 2 * std::size(kAcceptedValues);
static_assert(std::size(kAcceptedValues) == std::size(kRefusedValues),
              "one refused value per accepted one");
// A stall starts this long before the stalled request's answer is due, so that it holds that
// answer back.
constexpr milliseconds kStallLead{4};

std::string delayText(const TaggedPlan& plan) {
    return plan.delayMostMs > plan.delayMs
               ? std::to_string(plan.delayMs) + " " + std::to_string(plan.delayMostMs)
               : std::to_string(plan.delayMs);
}

}  // namespace

void PrintTo(const TaggedPlan& plan, std::ostream* out) {
    *out << "kind " << int(plan.kind) << ", answers " << delayText(plan) << " ms late, "
         << plan.stalledFrom.size() << " stalls";
}

bool TaggedRun::beyond(size_t request, int margins) const {
    return lateness(request) > margins * marginOf(calls[callOf[request]].timeoutMs);
}

bool TaggedRun::carriesOwn(size_t call) const {
    const long k = requestOf[call];
    return calls[call].status == 0 && k >= 0 && answers[size_t(k)].frame.data[0] == kConfirmation &&
           arrived[size_t(k)] < calls[call].end;
}

double TaggedRun::ms(Clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - calls.front().start).count();
}

void runTaggedWrites(const TaggedPlan& plan, TaggedRun& run) {
    run.plan = plan;
    RevadidaBench bench({"--joints", "0:1"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    const std::string reply =
        bench.sim().control("joint bus=0 node=1 sdo-delay " + delayText(plan));
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    auto& calls = run.calls;
    calls.resize(size_t(plan.calls));
    std::vector<int8_t> shortValues;
    for (size_t i = 0; i < calls.size(); ++i) {
        const size_t tag = i % kTagCycle;
        calls[i].accepted = tag % 2 == 0;
        calls[i].value = calls[i].accepted ? kAcceptedValues[tag / 2] : kRefusedValues[tag / 2];
        const bool longCall = plan.longMs > 0 && int(i) % plan.longEvery == plan.longEvery - 2;
        calls[i].timeoutMs = longCall ? plan.longMs : plan.shortMs;
        if (!longCall) shortValues.push_back(calls[i].value);
    }
    for (const size_t from : plan.stalledFrom) {
        log.stallAfterRequest(
            [from, shortValues, seen = size_t(0)](const simbus::Frame& f) mutable {
                const bool shortCall = std::find(shortValues.begin(), shortValues.end(),
                                                 int8_t(f.data[4])) != shortValues.end();
                return seen++ >= from && shortCall;
            },
            milliseconds(plan.delayMs) - kStallLead, plan.stallLength);
    }
    LibrarySdoLog library(kJoint);
    ASSERT_EQ(0, openAdapter(plan.kind, kBus0));
    for (TaggedRun::Call& call : calls) {
        call.start = TaggedRun::Clock::now();
        call.status = revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                              &call.value, call.timeoutMs);
        call.end = TaggedRun::Clock::now();
    }
    // The last requests and answers are still on their way.
    EXPECT_TRUE(log.waitAllAnswered(library.requests().size(), milliseconds(10000)));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    run.requests = log.requests();
    run.answers = log.answers();
    ASSERT_EQ(run.requests.size(), run.answers.size());
    EXPECT_EQ(plan.stalledFrom.size(), log.stallsDone());
    // An answer that went out after the close never reached the library: its bus time stands in.
    for (const LibrarySdoLog::Entry& answer : library.answers()) run.arrived.push_back(answer.at);
    ASSERT_LE(run.arrived.size(), run.answers.size());
    for (size_t k = run.arrived.size(); k < run.answers.size(); ++k)
        run.arrived.push_back(run.answers[k].at);
    // A request's margin runs from its hand-over, which can come before or after the bus put it
    // on the wire (a request whose hand-over failed has only its bus time): the earlier of the
    // two, so that no answer the library may have found late is judged as on time.
    const std::vector<LibrarySdoLog::Entry> sent = library.requests();
    run.askedAt.resize(run.requests.size());
    for (size_t k = 0, s = 0; k < run.requests.size(); ++k) {
        run.askedAt[k] = run.requests[k].at;
        if (s < sent.size() && sent[s].frame.data[4] == run.requests[k].frame.data[4])
            run.askedAt[k] = std::min(run.askedAt[k], sent[s++].at);
    }
    // The call that sent each request, and the request of each call: a call of the request's
    // value that had not ended when the request was handed over (the earlier ones of that value
    // ended a whole cycle of calls before it), and that had begun when the bus carried it.
    run.requestOf.assign(calls.size(), -1);
    run.callOf.resize(run.requests.size());
    size_t next = 0;
    for (size_t k = 0; k < run.requests.size(); ++k) {
        const auto value = int8_t(run.requests[k].frame.data[4]);
        while (next < calls.size() &&
               (calls[next].value != value || calls[next].end < run.askedAt[k]))
            ++next;
        ASSERT_LT(next, calls.size()) << "request " << k << " names no call";
        ASSERT_LE(calls[next].start, run.requests[k].at) << "request " << k << " names no call";
        run.callOf[k] = next;
        run.requestOf[next] = long(k);
        ++next;
    }
}

int judgeSuccesses(const TaggedRun& run) {
    const auto& calls = run.calls;
    std::printf(
        "kind %d, answers %s ms late, %zu stalls: %zu calls, %zu requests; answers beyond "
        "twice their margin:\n",
        int(run.plan.kind), delayText(run.plan).c_str(), run.plan.stalledFrom.size(), calls.size(),
        run.requests.size());
    for (size_t k = 0; k < run.requests.size(); ++k) {
        if (!run.beyond(k, 2)) continue;
        std::printf("  request %zu (call %zu) at %.1f ms, its answer %.1f ms after it\n", k,
                    run.callOf[k], run.ms(run.askedAt[k]),
                    std::chrono::duration<double, std::milli>(run.lateness(k)).count());
    }
    std::vector<bool> matchedAnswer(run.answers.size(), false);
    int carried = 0;
    int notCarried = 0;
    int refusedAsSuccess = 0;
    bool previousWrong = false;
    for (size_t i = 0; i < calls.size(); ++i) {
        const TaggedRun::Call& call = calls[i];
        if (call.status != 0) continue;
        if (run.carriesOwn(i)) {
            ++carried;
            previousWrong = false;
            continue;
        }
        ++notCarried;
        const long k = run.requestOf[i];
        if (k >= 0 && run.answers[size_t(k)].frame.data[0] == kAbortCommand) ++refusedAsSuccess;
        bool matched = false;
        for (size_t j = 0; j < run.answers.size() && !matched; ++j) {
            if (matchedAnswer[j] || !run.beyond(j, 2) || run.arrived[j] < call.start ||
                run.arrived[j] > call.end)
                continue;
            matchedAnswer[j] = true;
            matched = true;
        }
        EXPECT_TRUE(matched) << "call " << i << " (value " << int(call.value) << ", "
                             << call.timeoutMs << " ms time-out, " << run.ms(call.start) << " to "
                             << run.ms(call.end) << " ms) returned 0 without its own answer, and "
                             << "no answer beyond twice its margin that completed no other call "
                             << "arrived meanwhile";
        EXPECT_FALSE(previousWrong) << "call " << i << " is the second in a row with status 0 "
                                    << "that lacks its own answer";
        previousWrong = true;
    }
    std::printf("status 0: %d calls carrying their own answer, %d not (%d of them refused)\n",
                carried, notCarried, refusedAsSuccess);
    if (::testing::Test::HasFailure()) {
        for (size_t i = 0; i < calls.size(); ++i)
            std::printf("  call %zu: value %d, %u ms, %.1f to %.1f ms, status %d\n", i,
                        int(calls[i].value), calls[i].timeoutMs, run.ms(calls[i].start),
                        run.ms(calls[i].end), calls[i].status);
        for (size_t k = 0; k < run.requests.size(); ++k)
            std::printf(
                "  request %zu (call %zu) asked at %.1f ms, on the bus at %.1f ms; answer %02x "
                "on the bus at %.1f ms, in the library at %.1f ms\n",
                k, run.callOf[k], run.ms(run.askedAt[k]), run.ms(run.requests[k].at),
                run.answers[k].frame.data[0], run.ms(run.answers[k].at), run.ms(run.arrived[k]));
    }
    return carried;
}

}  // namespace revadidatest
