// Answers that come beyond their margin, against the simulated joint through adapter kinds 4 and
// 11: the joint answers every SDO request a constant time late, close to the margin of a 30 ms
// time-out, and a few short stalls of the whole simulated bus push chosen answers beyond it.
// The calls write the mode of operation one after the other, a value the joint takes and one it
// refuses in turn, mostly with the short time-out and now and then with a long one that can
// succeed.
//
// Judged from the bus (sdobuslog.h): the joint answers every request exactly once and in order,
// so the n-th answer on the bus is the answer to the n-th request; and every call writes a value
// that names it among any kTagCycle calls in a row, so each request on the bus names the call that
// sent it. Only the moments the library handed each request over and received each answer are
// taken from its send and receive callbacks: a request's margin runs from its hand-over to its
// answer's arrival as the library sees them, and a loaded machine can put a while between those
// and the moments the bus carried the frames.
// A call with status 0 carries its own answer when that answer is a confirmation and reached the
// library before the call returned. Checked:
// - every call with status 0 that does not carry its own answer returned while an answer that
//   came beyond its margin reached the library, and no two such calls share one: each such answer
//   completes at most one later call, never a run of them;
// - where asked, every call with status 0 whose own answer came within its margin carries it.
// An answer that came more than twice its margin late is outside that promise
// (docs/sdo-timeouts.md, "Beyond the margin"); a machine loaded that badly ends the judging
// there, and what happened from then on is printed, not judged.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint8_t kJoint = 1;
constexpr uint8_t kConfirmation = 0x60;
constexpr uint8_t kAbort = 0x80;
constexpr uint16_t kModeOfOperation = 0x6060;
constexpr uint32_t kShortMs = 30;
// Long enough to wait out a server out of step (two margins of the short time-out) and then
// the late answer of its own.
constexpr uint32_t kLongMs = 600;
constexpr int kLongEvery = 8;  // every 8th call (an accepted value) has the long time-out
// Modes the joint takes, and values it refuses (0x06090030); each list names kTagCycle / 2 calls.
constexpr int8_t kAccepted[] = {1, 3, 4, 7, 8, 9, 10, 11, 0, -2, -3, -4};
constexpr int8_t kRefused[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr size_t kTagCycle = 2 * std::size(kAccepted);
static_assert(std::size(kAccepted) == std::size(kRefused), "one refused value per accepted one");
// A stall starts this long before the stalled request's answer is due, so that it holds that
// answer back.
constexpr milliseconds kStallLead{4};
constexpr milliseconds kStallLength{30};

struct Call {
    int8_t value = 0;
    uint32_t timeoutMs = 0;
    int status = -1;
    Clock::time_point start;
    Clock::time_point end;
};

struct Case {
    revadida_DeviceType kind;
    double delayFactor;  // the joint's answer delay in short time-outs
    int calls;           // how many calls in all
    // One stall for each: it holds back the answer to the first request of a short call from
    // this one on (requests counted from 0 as they go out on the bus).
    std::vector<size_t> stalledFrom;
    bool ownWithinMargin;  // judge also: a success whose own answer came in time carries it
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << "kind " << int(c.kind) << ", answers " << c.delayFactor << " time-outs late";
}

class BeyondMargin : public ::testing::TestWithParam<Case> {};

TEST_P(BeyondMargin, EachSuchAnswerCompletesAtMostOneLaterCall) {
    const Case& c = GetParam();
    const auto delayMs = uint32_t(c.delayFactor * kShortMs);
    RevadidaBench bench({"--joints", "0:1"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    const std::string reply =
        bench.sim().control("joint bus=0 node=1 sdo-delay " + std::to_string(delayMs));
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    std::vector<Call> calls(size_t(c.calls));
    std::vector<int8_t> shortValues;
    for (size_t i = 0; i < calls.size(); ++i) {
        const size_t tag = i % kTagCycle;
        calls[i].value = tag % 2 == 0 ? kAccepted[tag / 2] : kRefused[tag / 2];
        calls[i].timeoutMs = i % kLongEvery == kLongEvery - 2 ? kLongMs : kShortMs;
        if (calls[i].timeoutMs == kShortMs) shortValues.push_back(calls[i].value);
    }
    for (const size_t from : c.stalledFrom) {
        log.stallAfterRequest(
            [from, shortValues, seen = size_t(0)](const simbus::Frame& f) mutable {
                const bool shortCall = std::find(shortValues.begin(), shortValues.end(),
                                                 int8_t(f.data[4])) != shortValues.end();
                return seen++ >= from && shortCall;
            },
            milliseconds(delayMs) - kStallLead, kStallLength);
    }
    LibrarySdoLog library(kJoint);
    ASSERT_EQ(0, openAdapter(c.kind, kBus0));
    for (Call& call : calls) {
        call.start = Clock::now();
        call.status = revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                              &call.value, call.timeoutMs);
        call.end = Clock::now();
    }
    // The last answers are still on their way.
    EXPECT_TRUE(log.waitAnswers(log.requests().size(), milliseconds(2000)));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    const std::vector<SdoBusLog::Entry> requests = log.requests();
    const std::vector<SdoBusLog::Entry> answers = log.answers();
    ASSERT_EQ(requests.size(), answers.size());
    EXPECT_EQ(c.stalledFrom.size(), log.stallsDone());
    // An answer that went out after the close never reached the library: its bus time stands in.
    std::vector<Clock::time_point> arrived;
    for (const LibrarySdoLog::Entry& answer : library.answers()) arrived.push_back(answer.at);
    ASSERT_LE(arrived.size(), answers.size());
    for (size_t k = arrived.size(); k < answers.size(); ++k) arrived.push_back(answers[k].at);
    // A request's margin runs from its hand-over, which can come before or after the bus put it
    // on the wire (a request whose hand-over failed has only its bus time): the earlier of the
    // two, so that no answer the library may have found late is judged as on time.
    std::vector<Clock::time_point> askedAt(requests.size());
    const std::vector<LibrarySdoLog::Entry> sent = library.requests();
    for (size_t k = 0, s = 0; k < requests.size(); ++k) {
        askedAt[k] = requests[k].at;
        if (s < sent.size() && sent[s].frame.data[4] == requests[k].frame.data[4])
            askedAt[k] = std::min(askedAt[k], sent[s++].at);
    }

    // The call that sent each request, and the request of each call.
    std::vector<long> requestOf(calls.size(), -1);
    std::vector<size_t> callOf(requests.size());
    size_t next = 0;
    for (size_t k = 0; k < requests.size(); ++k) {
        const auto value = int8_t(requests[k].frame.data[4]);
        const size_t first = next;
        while (next < calls.size() && calls[next].value != value) ++next;
        ASSERT_LT(next, first + kTagCycle) << "request " << k << " names no call";
        callOf[k] = next;
        requestOf[next] = long(k);
        ++next;
    }
    const auto lateness = [&](size_t k) { return arrived[k] - askedAt[k]; };
    const auto beyond = [&](size_t k, int margins) {
        return lateness(k) > margins * marginOf(calls[callOf[k]].timeoutMs);
    };
    const auto ms = [&](auto t) {
        return std::chrono::duration<double, std::milli>(t - calls.front().start).count();
    };
    auto promiseEnd = Clock::time_point::max();
    for (size_t k = 0; k < requests.size(); ++k)
        if (beyond(k, 2)) promiseEnd = std::min(promiseEnd, arrived[k]);

    std::printf(
        "kind %d, answers %u ms late, %zu stalls: %zu calls, %zu requests; answers "
        "beyond their margin:\n",
        int(c.kind), delayMs, c.stalledFrom.size(), calls.size(), requests.size());
    for (size_t k = 0; k < requests.size(); ++k) {
        if (!beyond(k, 1)) continue;
        std::printf("  request %zu (call %zu) at %.1f ms, its answer %.1f ms after it\n", k,
                    callOf[k], ms(askedAt[k]),
                    std::chrono::duration<double, std::milli>(lateness(k)).count());
    }

    // Each call with status 0 either carries its own answer or is matched with an answer beyond
    // its margin that reached the library while the call ran and was matched with no other call.
    std::vector<bool> matchedAnswer(answers.size(), false);
    int carried = 0;
    int notCarried = 0;
    int refusedAsSuccess = 0;
    for (size_t i = 0; i < calls.size() && calls[i].end < promiseEnd; ++i) {
        const Call& call = calls[i];
        if (call.status != 0) continue;
        const long k = requestOf[i];
        const bool hasOwn = k >= 0;
        const uint8_t ownCommand = hasOwn ? answers[size_t(k)].frame.data[0] : 0;
        if (hasOwn && ownCommand == kConfirmation && arrived[size_t(k)] < call.end) {
            ++carried;
            continue;
        }
        ++notCarried;
        if (ownCommand == kAbort) ++refusedAsSuccess;
        bool matched = false;
        for (size_t j = 0; j < answers.size() && !matched; ++j) {
            if (matchedAnswer[j] || !beyond(j, 1) || arrived[j] < call.start ||
                arrived[j] > call.end)
                continue;
            matchedAnswer[j] = true;
            matched = true;
        }
        EXPECT_TRUE(matched) << "call " << i << " (value " << int(call.value) << ", "
                             << call.timeoutMs << " ms time-out, " << ms(call.start) << " to "
                             << ms(call.end) << " ms) returned 0 without its own answer, and no "
                             << "answer beyond its margin that completed no other call arrived "
                             << "meanwhile";
        if (c.ownWithinMargin && hasOwn) {
            EXPECT_TRUE(beyond(size_t(k), 1))
                << "call " << i << " returned 0 without its own answer, which came within its "
                << "margin at " << ms(arrived[size_t(k)]) << " ms";
        }
    }
    std::printf("status 0: %d calls carrying their own answer, %d not (%d of them refused)\n",
                carried, notCarried, refusedAsSuccess);
    if (promiseEnd != Clock::time_point::max())
        std::printf("  an answer came more than two margins late at %.1f ms: not judged after\n",
                    ms(promiseEnd));
    if (HasFailure()) {
        for (size_t i = 0; i < calls.size(); ++i)
            std::printf("  call %zu: value %d, %u ms, %.1f to %.1f ms, status %d\n", i,
                        int(calls[i].value), calls[i].timeoutMs, ms(calls[i].start),
                        ms(calls[i].end), calls[i].status);
        for (size_t k = 0; k < requests.size(); ++k)
            std::printf(
                "  request %zu (call %zu) asked at %.1f ms, on the bus at %.1f ms; answer %02x "
                "on the bus at %.1f ms, in the library at %.1f ms\n",
                k, callOf[k], ms(askedAt[k]), ms(requests[k].at), answers[k].frame.data[0],
                ms(answers[k].at), ms(arrived[k]));
    }
    // The long calls succeed on their own answers: a run without them would prove nothing.
    EXPECT_GT(carried, 0);
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const revadida_DeviceType kind : {REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE}) {
        // Just short of the margin: a stall, or a slow moment of the machine, puts an answer
        // beyond it.
        all.push_back({kind, 2.8, 120, {3, 12, 21, 30}, false});
        all.push_back({kind, 2.3, 100, {3, 12, 21}, true});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, BeyondMargin, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "kind" + std::to_string(int(info.param.kind)) + "_late" +
                                    std::to_string(int(info.param.delayFactor * 10)) + "tenths";
                         });

}  // namespace
}  // namespace revadidatest
