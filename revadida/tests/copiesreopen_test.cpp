// Two processes of the joint library beside each other for 30 s on one joint, then an event that
// has copy A owe unknown answers again: A closes and opens its adapter (revadida_freeDLL, then
// revadida_initDLL); 7.5 s later a peer on the bus sends one stray SDO answer (an upload answer of
// 0x2345:0 that nothing asked for). Copy A (this process) writes the mode of operation, 1 (taken)
// and 99 (refused), and reads the status word, in turn, every 10 ms; copy B (revadida_sdocopy)
// writes the profile acceleration 0x6083, again and again, every 5 ms, so that every other call
// of B's follows B's own answer and has a marker go first. A reads the four objects every device
// has once after the open: B hears it and takes none of them for a marker, so its markers are
// probes, thousands of them, which A hears. The joint answers 2 ms late; calls of 100 ms. Once A
// owes unknown answers its next call needs a probe of its own that no pending request names: from
// 2 s after each event, for 5 s, at most one call of A fails (a write of 1 or a read; a write of
// 99 fails as it should, refused), and no call of A takes a wrong answer in the whole run.
// The lengths: 30 s beside the other, long enough for A to hear thousands of B's probes (a copy
// that had heard the other's probes for a while once failed every call after such an event); 2 s
// for each event to settle and 5 s judged (500 calls of A) after it; both events in one session
// per kind, 45 s, rather than a session each. Through adapter kinds 4, 11 and 42 (copy B through
// ControlCAN where A holds the bus's one CANable), on a bus paced at 1000 kbit/s.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "buspeer.h"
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

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kBesideNs = 30'000 * kMs;
constexpr int64_t kSettleNs = 2'000 * kMs;
constexpr int64_t kJudgedNs = 5'000 * kMs;
// The stray answer comes after the reopen's judged span, with room for the reopen itself.
constexpr int64_t kStrayAtNs = kBesideNs + kSettleNs + kJudgedNs + 500 * kMs;
constexpr int64_t kRunNs = kStrayAtNs + kSettleNs + kJudgedNs + 500 * kMs;
constexpr int64_t kPeriodOfANs = 10 * kMs;
// Every other call of B comes between two of A's: the joint's last answer is then B's own of the
// same object, and B's call has a marker go first.
constexpr int64_t kPeriodOfBNs = 5 * kMs;
constexpr uint32_t kReopenCallMs = 100;
constexpr int kMostFailedAfterEvent = 1;
// From starting copy B until both open: B's start-up, far less under any load seen.
constexpr int64_t kReopenLeadNs = 500 * kMs;
// From the open: A reads the four objects every device has (they are no markers of B's from then
// on), and B's calls begin.
constexpr int64_t kMarkerReadsNs = 100 * kMs;
constexpr int64_t kFirstCallOfBNs = 300 * kMs;
// Probes of B that A must have heard in the first 30 s for the run to show anything: far more
// than the 255 sub-indices that probes once had to themselves (about 4,300 are heard).
constexpr long kLeastProbesHeard = 1000;
// An upload answer of 0x2345:0 (two bytes), which no request asks for.
constexpr uint8_t kStrayAnswer[8] = {0x4B, 0x45, 0x23, 0x00, 0x34, 0x12, 0x00, 0x00};

class CopiesReopen : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(CopiesReopen, CallsSucceedSoonAfterTheAdapterOpensAgainAndAfterAStrayAnswer) {
    const revadida_DeviceType kind = GetParam();
    const uint8_t node = nodeForKind(60, kind);
    RevadidaBench bench({"--joints", "0:" + std::to_string(node), "--pacing"});
    SdoBusLog bus(bench.bus(kBus0), node);
    LibrarySdoLog library(node);
    const std::string reply =
        bench.sim().control("joint bus=0 node=" + std::to_string(node) + " sdo-delay 2");
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    const auto statusWord = [&] {
        return int64_t(bench.sim().joint(node).inspect(
            [](const simjoint::SimJoint& j) { return j.dictionary().getUInt(kStatusWord, 0); }));
    };
    const int64_t statusBefore = statusWord();

    CopyPlan planB;
    planB.calls = "write:0x6083:0:u32=1000";
    planB.schedule.kind = secondCopyKind(kind);
    planB.schedule.timeoutMs = kReopenCallMs;
    planB.schedule.periodNs = kPeriodOfBNs;
    planB.openAtNs = monotonicNs() + kReopenLeadNs;
    planB.schedule.untilNs = planB.openAtNs + kRunNs;
    planB.schedule.startAtNs = planB.openAtNs + kFirstCallOfBNs;
    SdoCopyProcess copyB(sdocopyArgs(planB, node));
    CourseSchedule scheduleA = planB.schedule;
    scheduleA.kind = kind;
    scheduleA.periodNs = kPeriodOfANs;
    scheduleA.reopenAtNs = planB.openAtNs + kBesideNs;

    simkit::BusPeer peer(bench.bus(kBus0), 0, false);
    std::thread stray([&] {
        sleepUntilNs(planB.openAtNs + kStrayAtNs);
        simbus::Frame frame = simkit::BusPeer::frame(kSdoAnswerBase + node, {});
        frame.len = 8;
        std::copy(kStrayAnswer, kStrayAnswer + 8, frame.data);
        peer.send(frame);
    });
    // Copy A: the objects every device has read first, heard by B, then the course.
    std::string error;
    const std::vector<CourseCall> callsA =
        parseCourseCalls("write:0x6060:0:i8=1,write:0x6060:0:i8=99,read:0x6041:0:u16", error);
    const std::vector<CourseCall> markerReads = parseCourseCalls(
        "read:0x1000:0:u32,read:0x1018:1:u32,read:0x1001:0:u8,read:0x1018:0:u8", error);
    CourseSchedule markerSchedule;
    markerSchedule.count = markerReads.size();
    markerSchedule.timeoutMs = kReopenCallMs;
    markerSchedule.startAtNs = planB.openAtNs + kMarkerReadsNs;
    std::vector<CourseEvent> eventsA;
    std::vector<CourseEvent> markerEvents;
    sleepUntilNs(planB.openAtNs);
    eventsA.push_back(openCourseAdapter(kind, kBus0));
    if (eventsA.back().status == 0) {
        runCourse(kBus0, node, markerReads, markerSchedule,
                  [&](const CourseEvent& e) { markerEvents.push_back(e); });
        runCourse(kBus0, node, callsA, scheduleA,
                  [&](const CourseEvent& e) { eventsA.push_back(e); });
        eventsA.push_back(closeCourseAdapter(kBus0));
    }
    stray.join();
    ASSERT_EQ(0, eventsA.front().status) << "copy A did not open";
    for (const CourseEvent& e : markerEvents) EXPECT_EQ(0, e.status) << formatEvent(e);
    ASSERT_EQ(0, copyB.wait(milliseconds(60000))) << "copy B";
    const std::vector<CourseEvent> eventsB = copyB.events();
    const int64_t statusAfter = statusWord();

    const CourseEvent* reopen = firstEvent(eventsA, CourseEvent::Kind::Reopen);
    ASSERT_TRUE(reopen);
    ASSERT_EQ(0, reopen->status);
    int64_t strayNs = 0;
    for (const SdoBusLog::Entry& e : bus.answers()) {
        if (std::equal(kStrayAnswer, kStrayAnswer + 8, e.frame.data))
            strayNs = std::chrono::duration_cast<std::chrono::nanoseconds>(e.at.time_since_epoch())
                          .count();
    }
    ASSERT_NE(0, strayNs) << "the stray answer is not on the bus";

    const auto rightRead = [&](const CourseCall& read) {
        return read.value == statusBefore || read.value == statusAfter;
    };
    struct Span {
        const char* name;
        int64_t fromNs;
    };
    const Span spans[] = {{"the reopen", reopen->endNs}, {"the stray answer", strayNs}};
    std::string judged;
    for (const Span& span : spans) {
        const int64_t from = span.fromNs + kSettleNs;
        const CourseTally t = tallyCalls(eventsA, rightRead, from, from + kJudgedNs);
        EXPECT_GT(t.calls, 0) << span.name;
        EXPECT_LE(t.failed(), kMostFailedAfterEvent) << "copy A, from 2 s after " << span.name;
        if (t.failed() > kMostFailedAfterEvent) {
            for (const CourseEvent& e : eventsA) {
                const bool failed = e.kind == CourseEvent::Kind::Call && e.status != 0 &&
                                    !(e.call.write && e.call.value == kRefused);
                if (!failed || e.startNs < from || e.startNs >= from + kJudgedNs) continue;
                const SdoBusLog::Clock::time_point start{std::chrono::nanoseconds(e.startNs)};
                ADD_FAILURE() << formatEvent(e) << "; the bus from 10 ms before it:\n"
                              << busExcerpt(bus, start - milliseconds(10),
                                            start + milliseconds(kReopenCallMs + 10));
            }
        }
        const CourseTally settling = tallyCalls(eventsA, rightRead, span.fromNs, from);
        judged += std::string("; after ") + span.name + ": first 2 s " + settling.text() +
                  ", then 5 s " + t.text();
    }
    const CourseTally a = tallyCalls(eventsA, rightRead);
    const CourseTally b = tallyCalls(eventsB, rightRead);
    EXPECT_EQ(0, a.wrong()) << "copy A took wrong answers";
    EXPECT_EQ(0, b.wrong()) << "copy B took wrong answers";

    // The probes A heard from B while they called side by side: the probes on the bus before the
    // reopen, less A's own.
    const SdoBusLog::Clock::time_point reopenAt{std::chrono::nanoseconds(reopen->startNs)};
    long probesOnBus = 0;
    long probesOfA = 0;
    for (const SdoBusLog::Entry& e : bus.requests())
        probesOnBus += e.at < reopenAt && isProbe(e.frame.data) ? 1 : 0;
    for (const LibrarySdoLog::Entry& e : library.requests())
        probesOfA += e.at < reopenAt && isProbe(e.frame.data) ? 1 : 0;
    EXPECT_GE(probesOnBus - probesOfA, kLeastProbesHeard) << "A heard too few probes of B";
    std::printf(
        "kind %d: A %s, failed %s; B %s, failed %s; in the first %lld s A sent %ld probes and "
        "heard %ld of B's%s\n",
        int(kind), a.text().c_str(), failedCalls(eventsA, rightRead, planB.openAtNs).c_str(),
        b.text().c_str(), failedCalls(eventsB, rightRead, planB.openAtNs).c_str(),
        (long long)(kBesideNs / 1'000'000'000), probesOfA, probesOnBus - probesOfA, judged.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, CopiesReopen, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
