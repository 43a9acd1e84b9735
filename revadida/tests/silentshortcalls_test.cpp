// A joint silent through many short calls, against the simulated joint through adapter kinds 4, 11
// and 42. The library writes the mode of operation (1, taken) once with the joint answering, then
// the joint falls silent (it hears every request and answers none) and the library writes 1 with
// calls of 2 to 5 ms, 300 of them: each call's marker and request stay pending, and later markers
// name other objects, until every object a marker may name (the four objects every device has and
// the 255 probes, 0x1000:1 to 0x1000:255) is named by a pending request; the calls after that
// still ask for a marker, one that only the library's own earlier requests name. Then the joint
// answers again, and the library writes 1 with 200 ms calls, 10 of them: the first marker the
// joint answers settles the requests before it, and the next call with a marker no pending request
// names settles the rest, so at most 2 of these writes may fail and the others succeed. Judged
// also from a log of the bus: the markers of the silent calls named all 259 objects.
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
constexpr int kSilentCalls = 300;
constexpr uint32_t kSilentShortestMs = 2;
constexpr uint32_t kSilentLengths = 4;  // 2, 3, 4 and 5 ms in turn
constexpr int kAnsweringCalls = 10;
constexpr uint32_t kAnsweringCallMs = 200;
constexpr int kMostFailedAnswering = 2;
constexpr std::chrono::milliseconds kSilentOnBusWait{5000};
// The four objects every device has and the 255 probes.
constexpr size_t kMarkerObjectCount = 4 + 255;

class SilentShortCalls : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(SilentShortCalls, EveryMarkerObjectNamedThenTheJointAnswersAgain) {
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
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    ASSERT_EQ(0, write(kSilentFirstCallMs));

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
    for (size_t k = requestsBefore; k < silentRequests.size(); ++k) {
        const uint8_t* data = silentRequests[k].frame.data;
        if (!isMarker(data)) continue;
        ++markers;
        named.insert({uint16_t(data[1] | data[2] << 8), data[3]});
    }
    EXPECT_EQ(kMarkerObjectCount, named.size());
    std::printf(
        "kind %d: %d silent calls failed of %d, their %zu markers named %zu objects; then %d of "
        "%d writes failed (at most %d)\n",
        int(kind), silentFailed, kSilentCalls, markers, named.size(), failed, kAnsweringCalls,
        kMostFailedAnswering);
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, SilentShortCalls, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
