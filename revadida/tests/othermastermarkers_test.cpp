// Another master on the bus reads the four objects every device has and the joint library asks
// for as markers (0x1000:0, 0x1018:1, 0x1001:0, 0x1018:0), one every 10 ms in turn, while the
// library writes the mode of operation 0x6060, a mode the joint takes (1) and a value it refuses
// (99) in turn, with 600 ms time-outs: for a minute with the joint's SDO answers leaving 250 ms
// late from the 20th call on; for 20 s with them late from the first call on; and for 20 s so
// with the other master reading since before the adapter opened (the library hears answers whose
// requests it did not hear, and must still find a marker whose answer no such request can have).
// Through adapter kinds 4, 11 and 42, on a bus paced at 1000 kbit/s.
// The other master's reads keep the marker objects pending with answers of their own on the way:
// no write of 99 may return 0, and no call from the 20th on may return 0 sooner than 250 ms after
// its start (its own answer leaves no sooner); and the writes of 1 that fail although they had
// all they needed (ownanswer.h: their own answer on the bus and taken in by the library before
// their deadline, their thread given a processor meanwhile; the library could not tell it for
// theirs) stay within each run's bound. Any other failed write (the machine loaded) could not have
// succeeded: it is reported, not counted. Judged also from a log of every SDO frame on the bus:
// the other master's reads and their answers were there during the run, and some writes of 1
// succeeded while the joint was late (a run without successes proves nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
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

constexpr milliseconds kOtherReadPeriod{10};
constexpr milliseconds kLate{250};
constexpr uint32_t kWriteMs = 600;
const std::vector<SdoObject> kReadObjects(kMarkerObjects.begin(), kMarkerObjects.end());

// Whether frame (8 data bytes) is an upload request (request true) or an expedited or segmented
// upload answer naming one of the marker objects.
bool uploadOfMarkerObject(const uint8_t* frame, bool request) {
    const bool upload = request ? frame[0] == 0x40 : (frame[0] & 0xE0) == 0x40;
    const auto index = uint16_t(frame[1] | frame[2] << 8);
    return upload &&
           std::any_of(kMarkerObjects.begin(), kMarkerObjects.end(), [&](const SdoObject& o) {
               return o.index == index && o.subIndex == frame[3];
           });
}

struct Run {
    size_t lateFrom;  // the call the joint turns late at, counted from 0
    milliseconds length;
    bool openedAmidReads;  // the other master reads, and the joint is late, before the open
    int mostFailedTaken;   // writes of kTaken that may fail, counted as ownanswer.h says
};
// The bounds sit just above what was measured on 16 December 2026, with the markers probes where
// every marker object is another client's: no write of 1 failed in any run, 6 runs per kind and
// case, 5 of them beside 8 busy loops on the 8 cores (the first case 115 to 119 writes of 1 from
// the 20th call, the others 39 or 40).
constexpr Run kRuns[] = {
    {19, milliseconds(60000), false, 1},  // measured 0 failed writes of 1 in every run
    {0, milliseconds(20000), false, 1},   // measured 0
    {0, milliseconds(20000), true, 1},    // measured 0
};

class OtherMasterReadsMarkers
    : public ::testing::TestWithParam<std::tuple<revadida_DeviceType, Run>> {};

TEST_P(OtherMasterReadsMarkers, NoWriteTakesAnAnswerNotItsOwn) {
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    const revadida_DeviceType kind = std::get<0>(GetParam());
    const size_t lateFrom = std::get<1>(GetParam()).lateFrom;
    const auto turnLate = [&] {
        const std::string reply =
            bench.sim().control("joint bus=0 node=1 sdo-delay " + std::to_string(kLate.count()));
        ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    };
    std::vector<ModeWrite> calls;
    {
        // Answers to reads the library never heard come after the open.
        std::optional<OtherMaster> other;
        if (std::get<1>(GetParam()).openedAmidReads) {
            turnLate();
            other.emplace(bench.bus(kBus0), kJoint, kReadObjects, kOtherReadPeriod);
            ASSERT_TRUE(log.waitAnswers(1, milliseconds(10000)));
        }
        ASSERT_EQ(0, openAdapter(kind, kBus0));
        if (!other) other.emplace(bench.bus(kBus0), kJoint, kReadObjects, kOtherReadPeriod);
        const auto runStart = Clock::now();
        for (size_t i = 0; Clock::now() - runStart < std::get<1>(GetParam()).length; ++i) {
            if (i == lateFrom && !std::get<1>(GetParam()).openedAmidReads) turnLate();
            library.setCall(int(i));
            calls.push_back(writeMode(i % 2 == 0 ? kTaken : kRefused, kWriteMs));
        }
        library.setCall(-1);
    }
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    struct Figures {
        int calls = 0;
        int succeeded = 0;
        int lateSucceeded = 0;  // from the lateFrom-th call on
    } taken, refused;
    int tooSoon = 0;
    const OwnAnswers own(log, library);
    FailureTally takenFailed;
    for (size_t i = 0; i < calls.size(); ++i) {
        const ModeWrite& call = calls[i];
        Figures& f = call.value == kTaken ? taken : refused;
        ++f.calls;
        if (call.status != 0 && call.value == kTaken)
            takenFailed.add(i, call.status,
                            own.of({int(i), call.start, call.end, kWriteMs, call.heldOff}));
        if (call.status != 0) continue;
        ++f.succeeded;
        if (i < lateFrom) continue;
        ++f.lateSucceeded;
        if (call.end - call.start < kLate) {
            ++tooSoon;
            ADD_FAILURE()
                << "call " << i << " (value " << int(call.value) << ") returned 0 after "
                << std::chrono::duration<double, std::milli>(call.end - call.start).count()
                << " ms, sooner than the joint answers";
        }
    }
    EXPECT_EQ(0, refused.succeeded) << "writes of " << int(kRefused) << " returned 0";
    EXPECT_EQ(0, tooSoon);
    EXPECT_GT(taken.lateSucceeded, 0) << "no write of " << int(kTaken) << " succeeded";
    const int mostFailedTaken = std::get<1>(GetParam()).mostFailedTaken;
    EXPECT_LE(takenFailed.counted, mostFailedTaken)
        << "writes of " << int(kTaken) << " failed although they had all they needed:\n"
        << takenFailed.notes;

    // The other master's reads and their answers during the run: the uploads of the marker
    // objects on the bus beyond the library's own markers.
    const auto during = [&](Clock::time_point t) {
        return t >= calls.front().start && t <= calls.back().end;
    };
    long libraryMarkers = 0;
    long libraryReadsOfTheFour = 0;
    for (const LibrarySdoLog::Entry& e : library.requests()) {
        if (!during(e.at)) continue;
        libraryMarkers += isMarker(e.frame.data) ? 1 : 0;
        libraryReadsOfTheFour += uploadOfMarkerObject(e.frame.data, true) ? 1 : 0;
    }
    long reads = -libraryReadsOfTheFour;
    for (const SdoBusLog::Entry& e : log.requests())
        reads += during(e.at) && uploadOfMarkerObject(e.frame.data, true) ? 1 : 0;
    long answers = -libraryReadsOfTheFour;
    for (const SdoBusLog::Entry& e : log.answers())
        answers += during(e.at) && uploadOfMarkerObject(e.frame.data, false) ? 1 : 0;
    EXPECT_GT(reads, 0);
    EXPECT_GT(answers, 0);

    std::printf(
        "kind %d, %.1f s: %zu calls; writes of %d: %d calls, %d returned 0 (%d of them from call "
        "%zu on), %d failed: %d counted (at most %d), %d not (without all they needed); "
        "writes of %d: %d calls, %d returned 0, %d failed; %ld markers of the library; the "
        "other master's reads on the bus %ld, answers to them %ld\n%s",
        int(kind), std::chrono::duration<double>(calls.back().end - calls.front().start).count(),
        calls.size(), int(kTaken), taken.calls, taken.succeeded, taken.lateSucceeded, lateFrom + 1,
        taken.calls - taken.succeeded, takenFailed.counted, mostFailedTaken, takenFailed.notCounted,
        int(kRefused), refused.calls, refused.succeeded, refused.calls - refused.succeeded,
        libraryMarkers, reads, answers, takenFailed.notes.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds4And11And42, OtherMasterReadsMarkers,
    ::testing::Combine(everyKind(), ::testing::ValuesIn(kRuns)),
    [](const ::testing::TestParamInfo<OtherMasterReadsMarkers::ParamType>& info) {
        const Run& run = std::get<1>(info.param);
        return "kind" + std::to_string(int(std::get<0>(info.param))) + "_lateFromCall" +
               std::to_string(run.lateFrom + 1) + (run.openedAmidReads ? "_openedAmidReads" : "");
    });

}  // namespace
}  // namespace revadidatest
