// Two processes of the joint library reading one joint on one schedule: copy A (this process) and
// copy B (revadida_sdocopy) each read the status word 0x6041 and the mode display 0x6061 in turn,
// every call starting on the same multiple of 100 ms of CLOCK_MONOTONIC (so the two copies' calls
// go out within about a millisecond of each other, mostly of one object at once), for 10 s, the
// joint answering 20 ms late, calls of 100 ms. Each copy hears the other's reads and markers and
// must still tell its own answers: at most 2 % of the reads fail in each copy, and every read that
// succeeds returns what the joint holds (its status word and mode display do not change here).
// Through adapter kinds 4, 11 and 42 (copy B through ControlCAN where A holds the bus's one
// CANable), on a bus paced at 1000 kbit/s.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "copyplan.h"
#include "coursetally.h"
#include "everykind.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"
#include "sdocopyprocess.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr uint16_t kModeDisplay = 0x6061;
constexpr int64_t kAlignedPeriodNs = 100'000'000;
constexpr int64_t kAlignedRunNs = 10'000'000'000;
constexpr uint32_t kAlignedCallMs = 100;
constexpr double kMostFailedShare = 0.02;
// From starting copy B until both open: B's start-up, far less under any load seen.
constexpr int64_t kAlignedLeadNs = 500'000'000;
// Two calls start "at once" within this much of each other.
constexpr int64_t kAtOnceNs = 2'000'000;

class AlignedCopies : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(AlignedCopies, ReadsOnOneScheduleReturnTheJointsValues) {
    const revadida_DeviceType kind = GetParam();
    const uint8_t node = nodeForKind(50, kind);
    RevadidaBench bench({"--joints", "0:" + std::to_string(node), "--pacing"});
    SdoBusLog bus(bench.bus(kBus0), node);
    const std::string reply =
        bench.sim().control("joint bus=0 node=" + std::to_string(node) + " sdo-delay 20");
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    const auto jointValues = [&] {
        return bench.sim().joint(node).inspect([](const simjoint::SimJoint& j) {
            return std::make_pair(int64_t(j.dictionary().getUInt(kStatusWord, 0)),
                                  j.dictionary().getInt(kModeDisplay, 0));
        });
    };
    const auto before = jointValues();

    CopyPlan plan;
    plan.calls = "read:0x6041:0:u16,read:0x6061:0:i8";
    plan.schedule.timeoutMs = kAlignedCallMs;
    plan.schedule.periodNs = kAlignedPeriodNs;
    plan.openAtNs = monotonicNs() + kAlignedLeadNs;
    plan.schedule.untilNs = plan.openAtNs + kAlignedRunNs;
    CopyPlan planB = plan;
    planB.schedule.kind = secondCopyKind(kind);
    SdoCopyProcess copyB(sdocopyArgs(planB, node));
    plan.schedule.kind = kind;
    const std::vector<CourseEvent> eventsA = runHere(plan, node);
    ASSERT_EQ(0, copyB.wait(milliseconds(60000))) << "copy B";
    const std::vector<CourseEvent> eventsB = copyB.events();
    const auto after = jointValues();

    const auto rightValue = [&](const CourseCall& read) {
        if (read.index == kStatusWord)
            return read.value == before.first || read.value == after.first;
        return read.value == before.second || read.value == after.second;
    };
    const CourseTally a = tallyCalls(eventsA, rightValue);
    const CourseTally b = tallyCalls(eventsB, rightValue);
    for (const auto& [copy, tally] : {std::make_pair("A", &a), {"B", &b}}) {
        EXPECT_GT(tally->reads, 0) << copy;
        EXPECT_LE(tally->readsFailed, int(kMostFailedShare * tally->reads)) << "copy " << copy;
        EXPECT_EQ(0, tally->readsWrong) << "copy " << copy;
    }
    for (const auto& [copy, events] : {std::make_pair("A", &eventsA), {"B", &eventsB}}) {
        for (const CourseEvent& e : *events) {
            if (e.kind != CourseEvent::Kind::Call || (e.status == 0 && rightValue(e.call)))
                continue;
            const SdoBusLog::Clock::time_point start{std::chrono::nanoseconds(e.startNs)};
            std::printf(
                "copy %s: %s; the bus from 5 ms before it:\n%s", copy, formatEvent(e).c_str(),
                busExcerpt(bus, start - milliseconds(5), start + milliseconds(kAlignedCallMs + 5))
                    .c_str());
        }
    }

    // How many of A's calls went out at once with one of B's, and of the same object.
    int atOnce = 0;
    int sameObject = 0;
    for (const CourseEvent& ea : eventsA) {
        if (ea.kind != CourseEvent::Kind::Call) continue;
        const auto partner =
            std::find_if(eventsB.begin(), eventsB.end(), [&](const CourseEvent& eb) {
                return eb.kind == CourseEvent::Kind::Call &&
                       std::abs(eb.startNs - ea.startNs) < kAtOnceNs;
            });
        if (partner == eventsB.end()) continue;
        ++atOnce;
        sameObject += partner->call.index == ea.call.index ? 1 : 0;
    }
    EXPECT_GT(atOnce, a.calls / 2) << "the copies' calls did not go out together";
    std::printf(
        "kind %d: A %s; B %s; %d of A's calls went out within %lld ms of one of B's, %d of them of "
        "the same object; joint status word 0x%04llX, mode display %lld\n",
        int(kind), a.text().c_str(), b.text().c_str(), atOnce, (long long)(kAtOnceNs / 1000000),
        sameObject, (long long)before.first, (long long)before.second);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, AlignedCopies, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
