// One object read by the library and by another master: the other master reads the status word
// 0x6041 every 10 ms while the library reads it back to back with 100 ms calls, for 5 s with the
// joint answering at once and for 5 s with it answering 20 ms late. Answers of the status word are
// on the bus all the time, and the other master's reads heard after a read's hand-over may be on
// the bus before it or behind it; but any answer that only the read's own request and those reads
// can have was given after the read began, and a read may take it. At most 2 % of the library's
// reads may fail, and every one that succeeds returns the status word the joint holds. Through
// adapter kinds 4, 11 and 42, on a bus paced at 1000 kbit/s; prints the share of failed reads and
// the markers a call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>

#include "everykind.h"
#include "librarysdolog.h"
#include "othermaster.h"
#include "revadida.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kBothReadPeriod{10};
constexpr uint32_t kBothReadMs = 100;
constexpr milliseconds kBothRun{5000};
constexpr double kMostFailedShare = 0.02;

class OneObjectReadByBoth
    : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, int /* late, ms */>> {};

TEST_P(OneObjectReadByBoth, ReadsFailRarelyAndReturnTheObject) {
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const int lateMs = std::get<1>(GetParam());
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    LibrarySdoLog library(kJoint);
    const auto control = [&](const std::string& command) {
        const std::string reply = bench.sim().control("joint bus=0 node=1 " + command);
        EXPECT_EQ(0u, reply.rfind("ok", 0)) << command << ": " << reply;
        return reply.size() > 3 ? reply.substr(3) : std::string();
    };
    control("sdo-delay " + std::to_string(lateMs));
    const auto held = uint16_t(std::stoul(control("get 6041:0"), nullptr, 0));
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    int calls = 0;
    int failed = 0;
    int wrong = 0;
    {
        OtherMaster other(bench.bus(kBus0), kJoint, {{kStatusWord, 0}}, kBothReadPeriod);
        const auto runStart = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - runStart < kBothRun) {
            uint16_t value = 0;
            const int status = revadida_readDirectory(kBus0, kJoint, kStatusWord, 0,
                                                      REVADIDA_UINT16, &value, kBothReadMs);
            ++calls;
            failed += status != 0 ? 1 : 0;
            wrong += status == 0 && value != held ? 1 : 0;
        }
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    EXPECT_EQ(0, wrong) << "reads returned another value than the status word " << held;
    const double share = double(failed) / calls;
    EXPECT_LE(share, kMostFailedShare) << failed << " of " << calls << " reads failed";
    long markers = 0;
    for (const LibrarySdoLog::Entry& e : library.requests()) markers += isMarker(e.frame.data);
    std::printf(
        "kind %d, joint %d ms late: %d reads, %d failed (%.2f %%, at most %.0f %%), %d wrong; "
        "%.3f markers a call\n",
        int(kind), lateMs, calls, failed, 100 * share, 100 * kMostFailedShare, wrong,
        double(markers) / calls);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, OneObjectReadByBoth,
                         ::testing::Combine(everyKind(), ::testing::Values(0, 20)),
                         [](const ::testing::TestParamInfo<OneObjectReadByBoth::ParamType>& info) {
                             return "kind" + std::to_string(int(std::get<0>(info.param))) +
                                    "_late" + std::to_string(std::get<1>(info.param)) + "ms";
                         });

}  // namespace
}  // namespace revadidatest
