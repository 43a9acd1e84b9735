// A joint that repeats its previous SDO answer before each new one (the simulated joint's stale
// fault), through adapter kinds 4 and 11, read for its status word and its mode in turn: the
// repeated frame is right behind the one it repeats, so it answers nothing, and it names the
// object of the request before, so no read takes it; each read takes its own answer at once, and
// none needs a marker. Judged from a log of every SDO frame on the bus: every request got two
// frames, the stale one first (but the first), and no marker went.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kStaleTimeoutMs = 3000;
constexpr int kStaleRounds = 10;

class StaleAnswers : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(StaleAnswers, ReadsTakeTheirOwnAnswersAtOnce) {
    RevadidaBench bench({"--joints", "0:1"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    ASSERT_EQ(0u, bench.sim().control("joint bus=0 node=1 stale on").rfind("ok", 0));
    ASSERT_EQ(0, openAdapter(GetParam(), kBus0));
    const auto held = [&](uint16_t index) {
        char command[48];
        std::snprintf(command, sizeof command, "joint bus=0 node=1 get %04x:0", index);
        const std::string reply = bench.sim().control(command);
        return uint32_t(std::stoul(reply.substr(3), nullptr, 0));
    };
    for (int round = 0; round < kStaleRounds; ++round) {
        for (const uint16_t index : {kStatusWord, kModeDisplay}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", 0x" + std::to_string(index));
            uint32_t value = 0;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(
                0, revadida_readDirectory(kBus0, kJoint, index, 0,
                                          index == kStatusWord ? REVADIDA_UINT16 : REVADIDA_UINT8,
                                          &value, kStaleTimeoutMs));
            // Well under the time-out: the call did not wait for anything.
            EXPECT_LT(elapsedMs(start), kStaleTimeoutMs / 2);
            EXPECT_EQ(held(index), value);
        }
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    // The first call to the joint sent two probes first (nothing asked before the open was heard),
    // and no other marker went; every request after the first got the stale frame of the one
    // before, then its own.
    const auto requests = log.requests();
    ASSERT_EQ(size_t(2 * kStaleRounds + 2), requests.size());
    EXPECT_TRUE(isProbe(requests[0].frame.data));
    EXPECT_TRUE(isProbe(requests[1].frame.data));
    for (size_t k = 2; k < requests.size(); ++k) EXPECT_FALSE(isMarker(requests[k].frame.data));
    EXPECT_TRUE(log.waitAnswers(2 * requests.size() - 1, milliseconds(10000)));
    const auto answers = log.answers();
    ASSERT_EQ(2 * requests.size() - 1, answers.size());
    const auto object = [](const simbus::Frame& f) {
        return std::vector<uint8_t>(f.data + 1, f.data + 4);
    };
    for (size_t k = 0; k < requests.size(); ++k) {
        EXPECT_EQ(object(requests[k].frame), object(answers[k == 0 ? 0 : 2 * k].frame))
            << "answer " << k;
        if (k > 0) {
            // The previous answer again, byte for byte.
            const uint8_t* repeat = answers[2 * k - 1].frame.data;
            EXPECT_TRUE(std::equal(repeat, repeat + 8, answers[2 * k - 2].frame.data))
                << "stale frame " << k;
            EXPECT_EQ(object(requests[k - 1].frame), object(answers[2 * k - 1].frame))
                << "stale frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11, StaleAnswers,
                         ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE));

}  // namespace
}  // namespace revadidatest
