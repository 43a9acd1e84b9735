// Answers owed by requests that timed out, against the simulated joint through adapter kinds 4
// and 11: the joint answers every SDO request 1.5 or 2.5 times the short time-out late and refuses
// every other write, and the calls mix reads and writes of one object, with that short time-out
// and with a long one that can succeed. No call may return success unless the joint's answer to
// that very request completed it.
//
// The joint answers every request exactly once and in order (one constant delay), so its n-th SDO
// answer on the bus is the answer to the n-th request; the send and receive callbacks log both
// with their times and the call that sent each request. Two things are checked from the log:
// - no request went out while an earlier request of the same kind (both reads or both writes of
//   the object) was still owed (neither its answer nor that of any request after it, the
//   library's markers among them, had reached the library) unless right behind a marker of its
//   own call, whose answer comes after the owed one; a request of the other kind may go at once,
//   the owed answer cannot be taken for its own;
// - a call with status 0 received its own request's answer before it returned, and that answer
//   is a confirmation (write) or carries the value returned (read).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kOwedShortMs = 30;
// Long enough for the late answer of an owed request and then the late answer of its own.
constexpr uint32_t kOwedLongMs = 400;
constexpr int kOwedCalls = 48;
constexpr uint32_t kRefusal = 0x08000020;

struct OwedCall {
    bool write = false;
    uint32_t timeoutMs = 0;
    uint32_t value = 0;  // written, or read
    int status = -1;
    Clock::time_point end;
};

uint32_t valueOf(const _revadida_CanMsg& frame) {
    uint32_t value = 0;
    std::memcpy(&value, frame.data + 4, 4);
    return value;
}

bool sameObject(const _revadida_CanMsg& a, const _revadida_CanMsg& b) {
    return std::equal(a.data + 1, a.data + 4, b.data + 1);
}

// Is answer the joint's confirmation of the call's request, carrying its value when a read?
bool confirms(const OwedCall& call, const _revadida_CanMsg& answer) {
    if (call.write) return answer.data[0] == 0x60;
    return (answer.data[0] & 0xE0) == 0x40 && valueOf(answer) == call.value;
}

class OwedAnswers
    : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, double /* delay factor */>> {
protected:
    void control(RevadidaBench& bench, const std::string& command) {
        const std::string reply = bench.sim().control("joint bus=0 node=1 " + command);
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << command << ": " << reply;
    }
};

TEST_P(OwedAnswers, NoCallSucceedsWithAnotherRequestsAnswer) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const auto delayMs = uint32_t(std::get<1>(GetParam()) * kOwedShortMs);
    RevadidaBench bench({"--joints", "0:1"});
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    control(bench, "sdo-delay " + std::to_string(delayMs));
    std::vector<OwedCall> calls(kOwedCalls);
    {
        LibrarySdoLog log(kJoint);
        // A fixed sequence of kinds, time-outs and pauses before the calls, so that requests go
        // out at every point of a wait for owed answers and of a call's time-out.
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> coin(0, 1);
        std::uniform_int_distribution<uint32_t> pauseMs(0, kOwedShortMs);
        size_t writesSent = 0;
        for (int i = 0; i < kOwedCalls; ++i) {
            OwedCall& call = calls[size_t(i)];
            call.write = coin(random) == 1;
            call.timeoutMs = coin(random) == 1 ? kOwedLongMs : kOwedShortMs;
            std::this_thread::sleep_for(milliseconds(pauseMs(random)));
            // Every other write that reaches the joint is refused.
            const bool refuse = call.write && writesSent % 2 == 1;
            if (refuse) control(bench, "abort 0x6083 " + std::to_string(kRefusal) + " times 1");
            log.setCall(i);
            if (call.write) {
                call.value = 0x10000u + uint32_t(i);
                call.status = revadida_writeDirectory(kBus0, kJoint, kProfileAcceleration, 0,
                                                      REVADIDA_UINT32, &call.value, call.timeoutMs);
            } else {
                call.status = revadida_readDirectory(kBus0, kJoint, kProfileAcceleration, 0,
                                                     REVADIDA_UINT32, &call.value, call.timeoutMs);
            }
            call.end = Clock::now();
            log.setCall(-1);
            if (refuse) control(bench, "abort off");
            for (const LibrarySdoLog::Entry& r : log.requests())
                writesSent += r.call == i && (r.frame.data[0] >> 5) == 1 ? 1 : 0;
        }
        // A request that the adapter layer did not confirm in time (status 254 or 255; a simulated
        // USB write on a loaded machine) may still reach the joint without the send callback
        // seeing it: its answer would pair with the wrong request.
        const auto refused = std::count_if(calls.begin(), calls.end(),
                                           [](const OwedCall& call) { return call.status >= 254; });
        if (refused > 0) GTEST_SKIP() << refused << " requests not confirmed by the adapter";
        // The last answers are still on their way.
        const auto deadline = Clock::now() + milliseconds(2000);
        while (log.answers().size() < log.requests().size() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        const std::vector<LibrarySdoLog::Entry> requests = log.requests();
        const std::vector<LibrarySdoLog::Entry> answers = log.answers();
        ASSERT_EQ(requests.size(), answers.size());
        for (size_t k = 0; k < requests.size(); ++k)
            ASSERT_TRUE(sameObject(requests[k].frame, answers[k].frame)) << "answer " << k;

        // Both reads or both writes: the answer to one could be taken for the other's.
        const auto sameKind = [&](size_t j, size_t k) {
            return (requests[j].frame.data[0] >> 5) == (requests[k].frame.data[0] >> 5);
        };
        // Whether request j was still owed when request k was handed over: no answer to it or to
        // a later request had come.
        const auto owedAt = [&](size_t j, size_t k) {
            for (size_t i = j; i < k; ++i)
                if (answers[i].at <= requests[k].at) return false;
            return true;
        };
        const auto ms = [&](Clock::time_point t) {
            return std::chrono::duration<double, std::milli>(t - requests.front().at).count();
        };
        int tooEarly = 0;
        int succeeded[2] = {0, 0};
        for (size_t k = 0; k < requests.size(); ++k) {
            if (isMarker(requests[k].frame.data)) continue;
            const bool behindMarker = k > 0 && isMarker(requests[k - 1].frame.data) &&
                                      requests[k - 1].call == requests[k].call;
            for (size_t j = 0; j < k && !behindMarker; ++j) {
                if (isMarker(requests[j].frame.data) || !sameKind(j, k) || !owedAt(j, k)) continue;
                ++tooEarly;
                const OwedCall& owner = calls[size_t(requests[j].call)];
                ADD_FAILURE() << "request " << k << " went out at " << ms(requests[k].at)
                              << " ms while the answer to request " << j << " (sent at "
                              << ms(requests[j].at) << " ms by call " << requests[j].call
                              << ", time-out " << owner.timeoutMs << " ms, status " << owner.status
                              << ", returned at " << ms(owner.end) << " ms) was owed: it came at "
                              << ms(answers[j].at) << " ms";
            }
            const OwedCall& call = calls[size_t(requests[k].call)];
            if (call.status != 0) continue;
            ++succeeded[call.write ? 1 : 0];
            EXPECT_TRUE(answers[k].at < call.end && confirms(call, answers[k].frame))
                << "call " << requests[k].call << " (" << (call.write ? "write" : "read")
                << ") returned 0 without its own answer confirming it";
        }
        const auto markers =
            std::count_if(requests.begin(), requests.end(),
                          [](const LibrarySdoLog::Entry& r) { return isMarker(r.frame.data); });
        std::printf(
            "kind %d, answers %u ms late: %zu requests (%ld markers), %d reads and %d writes with "
            "status 0, %d requests sent while one like them was owed\n",
            int(kind), delayMs, requests.size(), long(markers), succeeded[0], succeeded[1],
            tooEarly);
        // A whole run without successes would prove nothing.
        EXPECT_GT(succeeded[0], 0);
        EXPECT_GT(succeeded[1], 0);
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, OwedAnswers,
                         ::testing::Combine(::testing::Values(REVADIDA_DEV_CONTROLCAN,
                                                              REVADIDA_DEV_CANABLE),
                                            ::testing::Values(1.5, 2.5)),
                         [](const ::testing::TestParamInfo<OwedAnswers::ParamType>& info) {
                             return "kind" + std::to_string(int(std::get<0>(info.param))) +
                                    "_late" + std::to_string(int(std::get<1>(info.param) * 10)) +
                                    "tenths";
                         });

}  // namespace
}  // namespace revadidatest
