// Answers that nothing on the bus asked for, against the simulated joint answering 100 ms late,
// through adapter kinds 4, 11 and 42: a peer posing as a client the library does not hear puts
// upload answers of the vendor id 0x1018:1 (one of the objects markers name) on the joint's
// answer identifier, one before the calls and then one at once each time it hears an upload of
// 0x1018:1 to the joint. The first comes after the library's first call, with nothing pending:
// nothing explains it, so from then on 0x1018:1 is another client's object and no marker names it.
// Then, 6 times in turn: the library reads the status word (1000 ms), and writes the mode of
// operation 1 (taken) and 99 (refused) with 70 ms calls, shorter than the joint's lateness. The
// write of 1 goes without a marker (the answer before it is the status word's) and its answer is
// still to come when the write of 99 starts, which has a marker go first. Were that marker of
// 0x1018:1, the peer's answer would come at once and pass for the marker's, settle the write of 1,
// and its confirmation would then be taken for the write of 99. Every read succeeds; no write
// ends sooner than its time-out (neither can have its own answer by then: a write of 99 returning
// 0 or a write of 1 failing at once took another request's answer); no write of 99 returns 0.
// Judged also from a log of the bus: no upload of 0x1018:1 after the first stray answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bus.h"
#include "everykind.h"
#include "heardfence.h"
#include "librarysdolog.h"
#include "modewrite.h"
#include "participant.h"
#include "revadida.h"
#include "revadidabench.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStrayLate{100};
constexpr uint32_t kStrayLongCallMs = 1000;
constexpr uint32_t kStrayShortCallMs = 70;
constexpr int kStrayCycles = 6;
constexpr milliseconds kStrayWait{5000};
constexpr uint16_t kIdentity = 0x1018;
constexpr uint8_t kVendorId = 1;
constexpr uint8_t kStrayValue = 0x5A;

bool namesVendorId(const simbus::Frame& frame) {
    return frame.data[1] == uint8_t(kIdentity) && frame.data[2] == uint8_t(kIdentity >> 8) &&
           frame.data[3] == kVendorId;
}

bool isStray(const simbus::Frame& frame) {
    return frame.data[0] == 0x43 && namesVendorId(frame) && frame.data[4] == kStrayValue;
}

// The peer: upload answers of 0x1018:1 on the node's answer identifier, when told and at once
// when it hears an upload request of 0x1018:1 to the node. Threads: construct, destroy and send()
// on the test's thread; the bus thread runs the callbacks.
class StrayAnswers : public sim::Participant {
public:
    StrayAnswers(sim::Bus& bus, uint8_t nodeId) : bus_(bus), nodeId_(nodeId) {
        id_ = bus_.attach(this, "stray answers");
        bus_.start(id_, bus_.bitrate());
    }
    ~StrayAnswers() override { bus_.detach(id_); }
    StrayAnswers(const StrayAnswers&) = delete;
    StrayAnswers& operator=(const StrayAnswers&) = delete;

    bool send() {
        simbus::Frame frame;
        frame.id = kSdoAnswerBase + nodeId_;
        frame.len = 8;
        const uint8_t data[8] = {0x43,        uint8_t(kIdentity), uint8_t(kIdentity >> 8),
                                 kVendorId,   kStrayValue,        kStrayValue,
                                 kStrayValue, kStrayValue};
        std::copy(data, data + 8, frame.data);
        ++sent_;
        return bus_.send(id_, frame);
    }
    size_t sent() const { return sent_; }

    void frameArrived(const simbus::Frame& frame) override {
        if (frame.id == kSdoRequestBase + nodeId_ && frame.len == 8 && frame.data[0] == 0x40 &&
            namesVendorId(frame))
            send();
    }

private:
    sim::Bus& bus_;
    const uint8_t nodeId_;
    sim::Bus::ParticipantId id_ = 0;
    std::atomic<size_t> sent_{0};
};

class StrayAnswer : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(StrayAnswer, ItsObjectIsNoMarkerAndNoWriteTakesAnotherAnswer) {
    const revadida_DeviceType kind = GetParam();
    const uint8_t node = nodeForKind(0x51, kind);
    RevadidaBench bench({"--joints", "0:" + std::to_string(node)});
    SdoBusLog log(bench.bus(kBus0), node);
    HeardFence fence(bench.bus(kBus0));
    StrayAnswers stray(bench.bus(kBus0), node);
    const std::string reply =
        bench.sim().control("joint bus=0 node=" + std::to_string(node) + " sdo-delay " +
                            std::to_string(kStrayLate.count()));
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << reply;
    const auto write = [&](int8_t value) {
        ModeWrite w;
        w.value = value;
        w.start = Clock::now();
        w.status = revadida_writeDirectory(kBus0, node, kModeOfOperation, 0, REVADIDA_INT8,
                                           &w.value, kStrayShortCallMs);
        w.end = Clock::now();
        return w;
    };

    ASSERT_EQ(0, openAdapter(kind, kBus0));
    int8_t taken = kTaken;
    ASSERT_EQ(0, revadida_writeDirectory(kBus0, node, kModeOfOperation, 0, REVADIDA_INT8, &taken,
                                         kStrayLongCallMs));
    ASSERT_TRUE(stray.send());
    ASSERT_TRUE(fence.pass(kStrayWait));

    std::vector<ModeWrite> writes;
    int readsFailed = 0;
    for (int cycle = 0; cycle < kStrayCycles; ++cycle) {
        uint16_t status = 0;
        readsFailed += revadida_readDirectory(kBus0, node, kStatusWord, 0, REVADIDA_UINT16, &status,
                                              kStrayLongCallMs) != 0
                           ? 1
                           : 0;
        writes.push_back(write(kTaken));
        writes.push_back(write(kRefused));
    }
    const auto requests = log.requests();
    EXPECT_TRUE(log.waitAllAnswered(requests.size(), kStrayWait));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    EXPECT_EQ(0, readsFailed);
    int refusedAsSuccess = 0;
    int early = 0;
    for (size_t k = 0; k < writes.size(); ++k) {
        const ModeWrite& w = writes[k];
        refusedAsSuccess += w.value == kRefused && w.status == 0 ? 1 : 0;
        early += w.tookMs() < kStrayShortCallMs ? 1 : 0;
        EXPECT_FALSE(w.value == kRefused && w.status == 0) << "write " << k << " of 99 returned 0";
        EXPECT_GE(w.tookMs(), double(kStrayShortCallMs))
            << "write " << k << " of " << int(w.value) << " ended with " << w.status << " after "
            << w.tookMs() << " ms";
    }
    const auto answers = log.answers();
    const auto first = std::find_if(answers.begin(), answers.end(),
                                    [](const SdoBusLog::Entry& e) { return isStray(e.frame); });
    ASSERT_NE(answers.end(), first);
    long vendorIdMarkers = 0;
    for (const SdoBusLog::Entry& e : requests)
        vendorIdMarkers += e.at > first->at && e.frame.data[0] == 0x40 && namesVendorId(e.frame);
    EXPECT_EQ(0, vendorIdMarkers) << "markers named 0x1018:1 after its stray answer";
    std::printf(
        "kind %d: %d reads failed of %d; %zu writes, %d ended sooner than their time-out, %d of "
        "99 returned 0; %ld uploads of 0x1018:1 after the first stray answer, %zu stray answers\n",
        int(kind), readsFailed, kStrayCycles, writes.size(), early, refusedAsSuccess,
        vendorIdMarkers, stray.sent());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, StrayAnswer, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
