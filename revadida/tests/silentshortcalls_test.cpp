// A joint silent through many short calls, against the simulated joint through adapter kinds 4, 11
// and 42. The joint names no object in the aborts of objects it lacks (0000:00), so the library
// serves it without probes: its markers are objects of the pool (the four objects every device
// has) alone. The library writes the mode of operation (1, taken) until a write succeeds with the
// joint answering, then the joint falls silent (it hears every request and answers none) and the
// library writes 1 with calls of 2 to 5 ms, 300 of them: each call's marker and request stay
// pending, and later markers name other objects, until every object of the pool is named by a
// pending request; the calls after that still ask for a marker, one that only the library's own
// earlier requests name. Then the joint answers again, and the library writes 1 with 200 ms calls,
// 10 of them: the first marker the joint answers settles the requests before it, and the next call
// with a marker no pending request names settles the rest, so at most 2 of these writes may fail
// and the others succeed. Judged also from a log of the bus: the markers of the silent calls named
// the four objects, and no probe went.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "everykind.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

constexpr uint32_t kSilentFirstCallMs = 1000;
// Writes until the first succeeds: the first call after the open learns that the joint names no
// object in its aborts, the second has a marker of the pool settle what it may owe.
constexpr int kFirstWrites = 3;
constexpr int kSilentCalls = 300;
constexpr uint32_t kSilentShortestMs = 2;
constexpr uint32_t kSilentLengths = 4;  // 2, 3, 4 and 5 ms in turn
constexpr int kAnsweringCalls = 10;
constexpr uint32_t kAnsweringCallMs = 200;
constexpr int kMostFailedAnswering = 2;
constexpr std::chrono::milliseconds kSilentOnBusWait{5000};
// The four objects every device has.
constexpr size_t kMarkerObjectCount = 4;

class SilentShortCalls : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(SilentShortCalls, EveryObjectOfThePoolNamedThenTheJointAnswersAgain) {
    const revadida_DeviceType kind = GetParam();
    const uint8_t node = nodeForKind(0x31, kind);
    RevadidaBench bench({"--joints", "0:" + std::to_string(node)});
    SdoBusLog log(bench.bus(kBus0), node);
    LibrarySdoLog library(node);
    const auto control = [&](const std::string& command) {
        const std::string reply =
            bench.sim().control("joint bus=0 node=" + std::to_string(node) + " " + command);
        EXPECT_EQ(0u, reply.rfind("ok", 0)) << command << ": " << reply;
    };
    const auto write = [&](uint32_t timeoutMs) {
        int8_t value = kTaken;
        return revadida_writeDirectory(kBus0, node, kModeOfOperation, 0, REVADIDA_INT8, &value,
                                       timeoutMs);
    };
    control("lacking zero");
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    int firstWrites = 1;
    while (write(kSilentFirstCallMs) != 0) ASSERT_LT(firstWrites++, kFirstWrites);

    control("silent on");
    const size_t requestsBefore = log.requests().size();
    int silentFailed = 0;
    for (int i = 0; i < kSilentCalls; ++i)
        silentFailed += write(kSilentShortestMs + uint32_t(i) % kSilentLengths) != 0 ? 1 : 0;
    EXPECT_EQ(kSilentCalls, silentFailed);
    // Every request of the silent calls is on the bus before the joint answers again.
    const auto onBusBy = std::chrono::steady_clock::now() + kSilentOnBusWait;
    while (log.requests().size() < library.requests().size() &&
           std::chrono::steady_clock::now() < onBusBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto silentRequests = log.requests();
    ASSERT_EQ(library.requests().size(), silentRequests.size());
    control("silent off");

    int failed = 0;
    int lastFailed = -1;
    for (int i = 0; i < kAnsweringCalls; ++i) {
        if (write(kAnsweringCallMs) != 0) {
            ++failed;
            lastFailed = i;
        }
    }
    EXPECT_LE(failed, kMostFailedAnswering);
    EXPECT_LT(lastFailed, kMostFailedAnswering) << "a write failed after the joint had answered";
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    std::set<std::pair<uint16_t, uint8_t>> named;
    size_t markers = 0;
    size_t probes = 0;
    for (size_t k = requestsBefore; k < silentRequests.size(); ++k) {
        const uint8_t* data = silentRequests[k].frame.data;
        if (!isMarker(data)) continue;
        ++markers;
        probes += isProbe(data) ? 1 : 0;
        named.insert({uint16_t(data[1] | data[2] << 8), data[3]});
    }
    EXPECT_EQ(0u, probes);
    EXPECT_EQ(kMarkerObjectCount, named.size());
    std::printf(
        "kind %d: %d writes until one succeeded; %d silent calls failed of %d, their %zu markers "
        "named %zu objects; then %d of %d writes failed (at most %d)\n",
        int(kind), firstWrites, silentFailed, kSilentCalls, markers, named.size(), failed,
        kAnsweringCalls, kMostFailedAnswering);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, SilentShortCalls, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
