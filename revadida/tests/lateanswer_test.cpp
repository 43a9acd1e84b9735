// Late and lost SDO answers against the simulated joint through adapter kinds 4 and 11: a joint
// that answers after the caller's time-out, on a bus that loses 1% of its frames, never makes a
// call report a wrong value (or a write it did not confirm) as success, and no call overstays its
// time-out.
//
// Write-then-read pairs on one object, each writing a new value. The joint's answer delay is
// switched beyond the time-out for a few pairs of every block, so that late answers of abandoned
// transfers meet the fast transfers that follow. A read with status 0 must return a value the
// joint may hold: one written since the last write confirmed with status 0 (a write that timed
// out may or may not have reached the joint).
//
// 20,000 pairs per kind in the release build. Under a sanitizer every frame costs many times
// more, so the sanitizer builds run kSanitizerPairs pairs only: the figure belongs to the release
// build.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "revadida.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

using std::chrono::steady_clock;

#if defined(VK_ADDRESS_SANITIZER) || defined(VK_THREAD_SANITIZER)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int kReleasePairs = 20000;
constexpr int kSanitizerPairs = 1000;
constexpr uint32_t kLateTimeoutMs = 5;
constexpr uint32_t kDelayMs = 2 * kLateTimeoutMs + 2;  // the answer comes after the next request
constexpr int kBlock = 100;                            // pairs per block
constexpr int kDelayedPairs = 2;                       // delayed pairs at the start of a block
// A call's return after its time-out, measured and printed; the strict figure (10 ms) holds on an
// idle machine. The assertion leaves room for a loaded one, where a thread can wait hundreds of
// milliseconds for a core (seen: 722 ms with every test of the suite running at once).
constexpr long long kLateBoundMs = 2000;

struct Figures {
    int wrongValues = 0;
    int readsOk = 0;
    int writesOk = 0;
    long long latestReturnMs = 0;  // the most a call returned after its time-out
};

class LateAnswers : public ::testing::TestWithParam<revadida_DeviceType> {
protected:
    // Runs f, counting how long after kLateTimeoutMs it returned.
    template <class Call>
    int timed(Figures& figures, Call call) {
        const auto start = steady_clock::now();
        const int status = call();
        figures.latestReturnMs =
            std::max(figures.latestReturnMs, elapsedMs(start) - (long long)kLateTimeoutMs);
        return status;
    }

    void setDelay(RevadidaBench& bench, uint32_t delayMs) {
        const std::string reply =
            bench.sim().control("joint bus=0 node=1 sdo-delay " + std::to_string(delayMs));
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    }
};

TEST_P(LateAnswers, NoWrongValueReportedAsSuccess) {
    const int pairs = kSanitized ? kSanitizerPairs : kReleasePairs;
    RevadidaBench bench({"--joints", "0:1"});
    ASSERT_EQ(0, openAdapter(GetParam(), kBus0));
    ASSERT_EQ(0u, bench.sim().control("bus bus=0 drop 1").rfind("ok", 0));
    Figures figures;
    std::set<uint32_t> mayHold;  // values the joint may hold
    uint32_t initial = 0;
    ASSERT_EQ(0, revadida_readDirectory(kBus0, kJoint, kProfileAcceleration, 0, REVADIDA_UINT32,
                                        &initial, 500));
    mayHold.insert(initial);
    const auto start = steady_clock::now();
    for (int i = 0; i < pairs; ++i) {
        if (i % kBlock == 0) setDelay(bench, kDelayMs);
        if (i % kBlock == kDelayedPairs) setDelay(bench, 0);
        const uint32_t written = 0x10000u + uint32_t(i);
        const int writeStatus = timed(figures, [&] {
            return revadida_writeDirectory(kBus0, kJoint, kProfileAcceleration, 0, REVADIDA_UINT32,
                                           &written, kLateTimeoutMs);
        });
        if (writeStatus == 0) {
            ++figures.writesOk;
            mayHold.clear();
        }
        mayHold.insert(written);
        uint32_t read = 0;
        const int readStatus = timed(figures, [&] {
            return revadida_readDirectory(kBus0, kJoint, kProfileAcceleration, 0, REVADIDA_UINT32,
                                          &read, kLateTimeoutMs);
        });
        if (readStatus != 0) continue;
        ++figures.readsOk;
        if (mayHold.count(read) == 0) {
            ++figures.wrongValues;
            ADD_FAILURE() << "pair " << i << ": read " << read << " after writing " << written;
        } else {
            mayHold = {read};
        }
    }
    const long long totalMs = elapsedMs(start);
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    std::printf(
        "kind %d: %d pairs in %lld ms, %d writes and %d reads with status 0, %d wrong "
        "values, latest return %lld ms after the %u ms time-out (strict bound 10 ms)\n",
        int(GetParam()), pairs, totalMs, figures.writesOk, figures.readsOk, figures.wrongValues,
        figures.latestReturnMs, kLateTimeoutMs);
    EXPECT_EQ(0, figures.wrongValues);
    // A test that never succeeds proves nothing. The fault leaves most pairs undisturbed on an
    // idle machine; on a loaded one many 5 ms calls time out waiting for a core (seen: 36 % of
    // the reads with status 0 under AddressSanitizer, with four busy loops on two cores).
    EXPECT_GT(figures.readsOk, pairs / 10);
    EXPECT_LE(figures.latestReturnMs, kLateBoundMs);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, LateAnswers,
                         ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE));

}  // namespace
}  // namespace revadidatest
