// A refused write right after a read of its object: the library reads the mode of operation 0x6060
// and then writes 99, a value the joint refuses, with a 600 ms call. The joint's abort of 0x6060
// would come right behind its answer to the read, which a copy of that answer's request could
// have had for its second answer: the library has a marker go before the write, so that the
// abort comes behind the marker's answer, and the write ends with it at once, with 8, well within
// half its time-out (a call that is not told its abort ends at its deadline). A write of 1, which
// the joint takes, after a read of 0x6060 still succeeds. Five rounds per adapter kind (4, 11, 42),
// on a bus paced at 1000 kbit/s, the joint answering at once; prints the times measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "everykind.h"
#include "librarysdolog.h"
#include "modewrite.h"
#include "revadida.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

constexpr uint32_t kAfterReadMs = 600;
constexpr double kAtOnceMs = kAfterReadMs / 2.0;
constexpr int kAfterReadRounds = 5;

class RefusedAfterRead : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(RefusedAfterRead, EndsWithItsAbortAtOnce) {
    const revadida_DeviceType kind = GetParam();
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    LibrarySdoLog library(kJoint);
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    const auto readMode = [] {
        int8_t mode = -1;
        return revadida_readDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8, &mode,
                                      kAfterReadMs);
    };
    double slowestRefused = 0;
    double slowestTaken = 0;
    for (int round = 0; round < kAfterReadRounds; ++round) {
        EXPECT_EQ(0, readMode()) << "round " << round;
        const ModeWrite refused = writeMode(kRefused, kAfterReadMs);
        EXPECT_EQ(8, refused.status) << "round " << round;
        EXPECT_LT(refused.tookMs(), kAtOnceMs) << "round " << round;
        EXPECT_EQ(0, readMode()) << "round " << round;
        const ModeWrite taken = writeMode(kTaken, kAfterReadMs);
        EXPECT_EQ(0, taken.status) << "round " << round;
        slowestRefused = std::max(slowestRefused, refused.tookMs());
        slowestTaken = std::max(slowestTaken, taken.tookMs());
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    long markers = 0;
    for (const LibrarySdoLog::Entry& e : library.requests()) markers += isMarker(e.frame.data);
    std::printf(
        "kind %d, %d rounds: writes of %d after a read ended after at most %.1f ms (bound %.0f), "
        "writes of %d after at most %.1f ms; %ld markers\n",
        int(kind), kAfterReadRounds, int(kRefused), slowestRefused, kAtOnceMs, int(kTaken),
        slowestTaken, markers);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, RefusedAfterRead, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
