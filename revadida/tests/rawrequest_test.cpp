// An SDO request put on the bus through the raw exports (revadida_writeCanData on the joint's
// request identifier, 0x600 + node id) is another client's to the library: its answer is never a
// call's. The joint answers 250 ms late; the test sends a raw read of the mode of operation 0x6060
// and, 200 ms after it went out on the bus, reads 0x6060 with a 600 ms call: the raw read's answer
// comes some 50 ms into the call and fits it. The call must not return 0 sooner than 250 ms after
// its start (its own answer leaves no sooner); some calls succeed. Only the raw read noted as
// another client's keeps its answer from the call: a read of another object goes first, once
// before the rounds (what the joint may owe from before the open is settled) and before each raw
// read (the joint's last answer is then unlike the raw read's). Five rounds per adapter kind (4,
// 11, 42), each once every answer is on the bus, on a bus paced at 1000 kbit/s. Judged from a log
// of the bus: each raw read's answer came while its round's call ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "everykind.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kRawLate{250};
constexpr milliseconds kCallAfterRaw{200};
constexpr uint32_t kRawCallMs = 600;
constexpr int kRawRounds = 5;
constexpr milliseconds kRawWait{10000};

struct RawRound {
    size_t rawRequest = 0;  // the raw read's place among the requests on the bus
    Clock::time_point start;
    Clock::time_point end;
    int status = -1;
};

class RawRequest : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(RawRequest, ItsAnswerIsNoCalls) {
    const revadida_DeviceType kind = GetParam();
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);  // its requests: the calls' and the raw ones
    const std::string reply =
        bench.sim().control("joint bus=0 node=1 sdo-delay " + std::to_string(kRawLate.count()));
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    const uint8_t rawRead[8] = {
        0x40, uint8_t(kModeOfOperation), uint8_t(kModeOfOperation >> 8), 0, 0, 0, 0, 0};
    const auto readStatusWord = [&] {
        uint16_t statusWord = 0;
        return revadida_readDirectory(kBus0, kJoint, kStatusWord, 0, REVADIDA_UINT16, &statusWord,
                                      kRawCallMs);
    };
    std::vector<RawRound> rounds;
    for (int i = 0; i < kRawRounds; ++i) {
        ASSERT_EQ(0, readStatusWord()) << "round " << i;
        RawRound round;
        round.rawRequest = log.requests().size();
        ASSERT_EQ(0, revadida_writeCanData(kBus0, uint16_t(kSdoRequestBase + kJoint), rawRead, 8));
        const auto deadline = Clock::now() + kRawWait;
        while (log.requests().size() <= round.rawRequest && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_GT(log.requests().size(), round.rawRequest) << "the raw read never went out";
        std::this_thread::sleep_until(log.requests()[round.rawRequest].at + kCallAfterRaw);
        int8_t mode = -1;
        round.start = Clock::now();
        round.status = revadida_readDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                              &mode, kRawCallMs);
        round.end = Clock::now();
        rounds.push_back(round);
        ASSERT_TRUE(log.waitAllAnswered(library.requests().size(), kRawWait));
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    // The joint answers every request once, in order: the n-th answer is the n-th request's.
    const auto answers = log.answers();
    ASSERT_EQ(log.requests().size(), answers.size());
    int succeeded = 0;
    int rawAnswersInCall = 0;
    double soonest = 1e9;
    for (size_t i = 0; i < rounds.size(); ++i) {
        const RawRound& r = rounds[i];
        const double took = std::chrono::duration<double, std::milli>(r.end - r.start).count();
        const Clock::time_point rawAnswer = answers[r.rawRequest].at;
        EXPECT_TRUE(rawAnswer > r.start && rawAnswer < r.end)
            << "round " << i << ": the raw read's answer came "
            << std::chrono::duration<double, std::milli>(rawAnswer - r.start).count()
            << " ms from the call's start, which ended after " << took << " ms";
        rawAnswersInCall += rawAnswer > r.start && rawAnswer < r.end ? 1 : 0;
        if (r.status != 0) continue;
        ++succeeded;
        soonest = std::min(soonest, took);
        EXPECT_GE(took, double(kRawLate.count()))
            << "round " << i << ": the read returned 0 sooner than the joint answers";
    }
    EXPECT_GT(succeeded, 0);
    char soonestText[32] = "none";
    if (succeeded > 0) std::snprintf(soonestText, sizeof soonestText, "%.1f ms", soonest);
    std::printf(
        "kind %d: %d rounds, %d raw answers during the call, %d reads succeeded, the soonest "
        "after %s (joint %lld ms late)\n",
        int(kind), kRawRounds, rawAnswersInCall, succeeded, soonestText,
        (long long)kRawLate.count());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, RawRequest, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
