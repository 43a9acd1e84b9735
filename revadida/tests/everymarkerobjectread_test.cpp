// Another master reads every object of the joint library's marker pool and the object it writes:
// the four objects every device has (0x1000:0, 0x1018:1, 0x1001:0, 0x1018:0) and the mode of
// operation 0x6060, one every 10 ms in turn, while the joint answers 250 ms late and the library
// writes 0x6060, a mode the joint takes (1) and a value it refuses (99), in turn with 600 ms calls,
// for 20 s from the moment the library has heard the other master read them all. About 25 of the
// other master's reads are always pending, of each of those objects, so a marker naming one of
// them could be answered by an answer of theirs: the library's markers are probes (uploads of an
// index of the reserved range, which the joint aborts). Every write of 1 that had all it needed
// succeeds (ownanswer.h: its own answer on the bus and taken in by the library before its
// deadline, its thread given a processor meanwhile; any other failed write, the machine loaded, is
// reported), none sooner than 250 ms after its start (its own answer leaves no sooner), and no
// write of 99 returns 0.
// Through adapter kinds 4, 11 and 42, on a bus paced at 1000 kbit/s. The count of probes the joint
// aborted is taken from the bus once every request on it has its answer.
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
#include "modewrite.h"
#include "othermaster.h"
#include "ownanswer.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kEveryReadPeriod{10};
constexpr milliseconds kEveryLate{250};
constexpr uint32_t kEveryWriteMs = 600;
constexpr milliseconds kEveryRun{20000};
constexpr milliseconds kEveryHeardWait{10000};

bool namesLastPoolObject(const uint8_t* frame) {
    const SdoObject& last = kMarkerObjects.back();
    return uint16_t(frame[1] | frame[2] << 8) == last.index && frame[3] == last.subIndex;
}

class EveryMarkerObjectRead : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(EveryMarkerObjectRead, WritesTakeOnlyTheirOwnAnswers) {
    const revadida_DeviceType kind = GetParam();
    RevadidaBench bench({"--joints", "0:1", "--pacing"});
    SdoBusLog log(bench.bus(kBus0), kJoint);
    LibrarySdoLog library(kJoint);
    const std::string reply =
        bench.sim().control("joint bus=0 node=1 sdo-delay " + std::to_string(kEveryLate.count()));
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    std::vector<SdoObject> read(kMarkerObjects.begin(), kMarkerObjects.end());
    read.push_back({kModeOfOperation, 0});
    std::vector<ModeWrite> writes;
    {
        OtherMaster other(bench.bus(kBus0), kJoint, read, kEveryReadPeriod);
        // The writes begin once the library has heard the other master read the last object of
        // the pool, that is once the joint's answer to such a read reached it (the library hears
        // the bus in order). Before, a marker may name an object of the pool that the other
        // master's read, heard after the marker's hand-over, was before on the bus: then the
        // marker's answer settles nothing and the first write fails at its deadline.
        const auto heardDeadline = std::chrono::steady_clock::now() + kEveryHeardWait;
        const auto heard = [&] {
            const auto answers = library.answers();
            return std::any_of(answers.begin(), answers.end(), [](const LibrarySdoLog::Entry& e) {
                return namesLastPoolObject(e.frame.data);
            });
        };
        while (!heard() && std::chrono::steady_clock::now() < heardDeadline)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_TRUE(heard()) << "the library never heard the other master's reads of the pool";
        const auto runStart = std::chrono::steady_clock::now();
        for (size_t i = 0; std::chrono::steady_clock::now() - runStart < kEveryRun; ++i) {
            library.setCall(int(i));
            writes.push_back(writeMode(i % 2 == 0 ? kTaken : kRefused, kEveryWriteMs));
        }
        library.setCall(-1);
    }
    // Every request on the bus, the library's last ones among them, has its answer (the joint
    // answers each one, in order).
    EXPECT_TRUE(log.waitAllAnswered(library.requests().size(), milliseconds(10000)));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    const OwnAnswers own(log, library);
    FailureTally takenFailed;
    int takenCalls = 0;
    int refusedCalls = 0;
    int refusedAsSuccess = 0;
    double soonest = 1e9;
    for (size_t i = 0; i < writes.size(); ++i) {
        const ModeWrite& w = writes[i];
        if (w.value == kRefused) {
            ++refusedCalls;
            refusedAsSuccess += w.status == 0 ? 1 : 0;
            EXPECT_NE(0, w.status) << "write " << i << " of " << int(kRefused) << " returned 0";
            continue;
        }
        ++takenCalls;
        if (w.status != 0) {
            takenFailed.add(i, w.status,
                            own.of({int(i), w.start, w.end, kEveryWriteMs, w.heldOff}));
            continue;
        }
        soonest = std::min(soonest, w.tookMs());
        EXPECT_GE(w.tookMs(), double(kEveryLate.count()))
            << "write " << i << " returned 0 sooner than the joint answers";
    }

    EXPECT_EQ(0, takenFailed.counted)
        << "writes of " << int(kTaken) << " failed although they had all they needed:\n"
        << takenFailed.notes;

    char soonestText[32] = "none";
    if (takenCalls > takenFailed.counted + takenFailed.notCounted)
        std::snprintf(soonestText, sizeof soonestText, "%.1f ms", soonest);
    long probes = 0;
    long markers = 0;
    for (const LibrarySdoLog::Entry& e : library.requests()) {
        markers += isMarker(e.frame.data);
        probes += isProbe(e.frame.data);
    }
    long aborted = 0;
    for (const SdoBusLog::Entry& e : log.answers())
        aborted += e.frame.data[0] == kAbortCommand && namesReservedIndex(e.frame.data);
    std::printf(
        "kind %d: %zu calls; writes of %d: %d failed of %d (%d of them counted), the "
        "soonest success after %s; writes of %d: %d of %d returned 0; %ld markers, %ld of them "
        "probes, %ld aborted by the joint\n%s",
        int(kind), writes.size(), int(kTaken), takenFailed.counted + takenFailed.notCounted,
        takenCalls, takenFailed.counted, soonestText, int(kRefused), refusedAsSuccess, refusedCalls,
        markers, probes, aborted, takenFailed.notes.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, EveryMarkerObjectRead, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
