// A joint that falls silent for a while amid another master's reads. Another master reads the four
// marker objects (0x1000:0, 0x1018:1, 0x1001:0, 0x1018:0) in turn every 10 ms, the joint answers
// 20 ms late, and the library writes the mode of operation 0x6060, a mode the joint takes (1) and
// a value it refuses (99), in turn with 100 ms calls. 2 s in, the joint sends nothing for 5 s (it
// still hears and carries out every request: their answers are lost), then answers again.
// Meanwhile every call leaves its requests pending, and so does each of the other master's reads,
// a few hundred of them, of every marker object. Once the joint answers again, the first answer
// that only a request of the library can have settles them all: from 2 s after the joint answers
// again, for 10 s, at most one write of 1 may fail that had all it needed (ownanswer.h: its own
// answer on the bus and taken in by the library before its deadline, its thread given a processor
// meanwhile; any other failed write, the machine loaded, is reported); and no write of 99 may
// return 0 anywhere in the run. Through adapter kinds 4, 11 and 42, on a bus paced at 1000 kbit/s.
// The spell is checked on the bus (no answer from the joint while silent), and the other master's
// reads went on all along.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "everykind.h"
#include "librarysdolog.h"
#include "modewrite.h"
#include "othermaster.h"
#include "ownanswer.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kSpellCallMs = 100;
constexpr milliseconds kSpellReadPeriod{10};
constexpr milliseconds kBeforeSpell{2000};
constexpr milliseconds kSpell{5000};
// From the joint's first answers after the spell until the judged span begins, and that span.
constexpr milliseconds kSettling{2000};
constexpr milliseconds kJudged{10000};
constexpr int kMostFailedAfterSpell = 1;
// Far more than the frames queued on the bus can take to go out.
constexpr milliseconds kSpellQueued{100};

class SilentSpell : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(SilentSpell, WhatTheSpellLostIsSettledOnceTheJointAnswersAgain) {
    const revadida_DeviceType kind = GetParam();
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    const auto control = [&](const std::string& command) {
        const std::string reply = bench.sim().control("joint bus=0 node=1 " + command);
        EXPECT_EQ(0u, reply.rfind("ok", 0)) << command << ": " << reply;
    };
    control("sdo-delay 20");
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    std::vector<ModeWrite> writes;
    Clock::time_point silentFrom;   // the joint is silent from here
    Clock::time_point silentUntil;  // until at least here
    Clock::time_point answersAgain;
    size_t otherReads = 0;
    {
        OtherMaster other(bench.bus(kBus0), kJoint, {kMarkerObjects.begin(), kMarkerObjects.end()},
                          kSpellReadPeriod);
        const auto runStart = Clock::now();
        for (size_t i = 0;; ++i) {
            const auto now = Clock::now();
            if (silentFrom == Clock::time_point{} && now - runStart >= kBeforeSpell) {
                control("silent on");
                silentFrom = Clock::now();
            } else if (silentFrom != Clock::time_point{} && answersAgain == Clock::time_point{} &&
                       now - silentFrom >= kSpell) {
                silentUntil = Clock::now();
                control("silent off");
                answersAgain = Clock::now();
            } else if (answersAgain != Clock::time_point{} &&
                       now - answersAgain >= kSettling + kJudged) {
                break;
            }
            library.setCall(int(i));
            writes.push_back(writeMode(i % 2 == 0 ? kTaken : kRefused, kSpellCallMs));
        }
        library.setCall(-1);
        for (size_t k = 0; k < kMarkerObjects.size(); ++k) otherReads += other.readsOf(k);
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    // The spell on the bus: no answer while the joint was silent (but those already queued on
    // the bus when it fell silent, a few frames' time), answers before and after it.
    size_t answersBefore = 0;
    size_t answersDuring = 0;
    size_t answersAfter = 0;
    for (const SdoBusLog::Entry& e : log.answers()) {
        if (e.at < silentFrom + kSpellQueued) {
            ++answersBefore;
        } else if (e.at <= silentUntil) {
            ++answersDuring;
        } else if (e.at > answersAgain) {
            ++answersAfter;
        }
    }
    EXPECT_GT(answersBefore, 0u);
    EXPECT_EQ(0u, answersDuring);
    EXPECT_GT(answersAfter, 0u);

    enum Span { kBefore, kDuring, kAfter };
    struct Tally {
        int calls = 0;
        int failed = 0;
    };
    Tally taken[3];
    Tally refused[3];
    int refusedAsSuccess = 0;
    const OwnAnswers own(log, library);
    FailureTally takenFailedAfter;
    for (size_t i = 0; i < writes.size(); ++i) {
        const ModeWrite& w = writes[i];
        const Span span = w.start < silentFrom                 ? kBefore
                          : w.start < answersAgain + kSettling ? kDuring
                                                               : kAfter;
        Tally& t = (w.value == kTaken ? taken : refused)[span];
        ++t.calls;
        t.failed += w.status != 0 ? 1 : 0;
        if (span == kAfter && w.value == kTaken && w.status != 0)
            takenFailedAfter.add(i, w.status,
                                 own.of({int(i), w.start, w.end, kSpellCallMs, w.heldOff}));
        if (w.value == kRefused && w.status == 0) {
            ++refusedAsSuccess;
            ADD_FAILURE() << "a write of " << int(kRefused) << " returned 0 after " << w.tookMs()
                          << " ms, " << std::chrono::duration<double>(w.start - silentFrom).count()
                          << " s from the spell's start";
        }
    }
    EXPECT_EQ(0, refusedAsSuccess);
    EXPECT_GT(taken[kAfter].calls, 0);
    EXPECT_LE(takenFailedAfter.counted, kMostFailedAfterSpell)
        << "writes of " << int(kTaken) << " failed although they had all they needed, from "
        << kSettling.count() << " ms after the joint answered again:\n"
        << takenFailedAfter.notes;

    long markers = 0;
    for (const LibrarySdoLog::Entry& e : library.requests()) markers += isMarker(e.frame.data);
    std::printf(
        "kind %d: %zu calls, %ld markers; failed writes of %d: before the spell %d of %d, during "
        "it and %lld s after %d of %d, the %lld s after that %d of %d, %d of them counted "
        "(at most %d); writes of %d returning 0: %d of %d; the other master's "
        "reads %zu; the joint's answers before, during and after the spell %zu, %zu, %zu\n%s",
        int(kind), writes.size(), markers, int(kTaken), taken[kBefore].failed, taken[kBefore].calls,
        (long long)(kSettling.count() / 1000), taken[kDuring].failed, taken[kDuring].calls,
        (long long)(kJudged.count() / 1000), taken[kAfter].failed, taken[kAfter].calls,
        takenFailedAfter.counted, kMostFailedAfterSpell, int(kRefused), refusedAsSuccess,
        refused[kBefore].calls + refused[kDuring].calls + refused[kAfter].calls, otherReads,
        answersBefore, answersDuring, answersAfter, takenFailedAfter.notes.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, SilentSpell, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
