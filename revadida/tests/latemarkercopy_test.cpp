// A late copy of a marker's answer, against a scripted node through adapter kinds 4, 11 and 42.
// The node answers every request 150 ms late; its status word answers each read with how many
// reads of it the node has heard (so an answer tells which read it belongs to); and when it hears
// an upload of one of the four marker objects (0x1000:0, 0x1018:1, 0x1001:0, 0x1018:0) that it
// answered before, it first sends a copy of that earlier answer at once. The library reads the
// status word twice (the first read's marker a probe, the second's a marker object); another
// master reads the status word, heard by the library; then the library reads it again. That read
// has a marker go first (the answer before is like its own, and the other master's read is
// pending). Were that marker's object the one of the marker before it, the node's copy of the
// earlier answer would come at once and pass for the new marker's answer, settle the other
// master's read before its answer came, and that answer would then be taken for the library's
// read. Markers take their objects in turn, so the read returns its own value (4), never the one
// the node gave the other master (3). Judged also from a log of the bus: the other master's answer
// came after the library's read went out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "buspeer.h"
#include "everykind.h"
#include "heardfence.h"
#include "librarysdolog.h"
#include "revadida.h"
#include "revadidabench.h"
#include "scriptednode.h"
#include "sdobuslog.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kCopyLate{150};
constexpr uint32_t kCopyCallMs = 1000;
constexpr milliseconds kCopyWait{5000};
// The marker objects and the node's answers to them.
struct CopiedObject {
    uint16_t index;
    uint8_t subIndex;
    uint8_t bytes[4];
    uint8_t size;
};
constexpr CopiedObject kCopiedObjects[] = {{0x1000, 0, {0x92, 0x01, 0x02, 0x00}, 4},
                                           {0x1018, 1, {0x78, 0x56, 0x34, 0x12}, 4},
                                           {0x1001, 0, {0x00}, 1},
                                           {0x1018, 0, {0x04}, 1}};
// The status word's answers, in the order the node heard the reads.
constexpr uint16_t kOthersRead = 3;
constexpr uint16_t kLastRead = 4;

uint16_t statusValue(const simbus::Frame& frame) {
    return uint16_t(frame.data[4] | frame.data[5] << 8);
}

bool isStatusAnswer(const simbus::Frame& frame) {
    return (frame.data[0] & 0xE0) == 0x40 && frame.data[1] == uint8_t(kStatusWord) &&
           frame.data[2] == uint8_t(kStatusWord >> 8);
}

class LateMarkerCopy : public ::testing::TestWithParam<revadida_DeviceType> {};

TEST_P(LateMarkerCopy, ReadDoesNotTakeTheAnswerOfAReadHeardBeforeIt) {
    const revadida_DeviceType kind = GetParam();
    const uint8_t node = nodeForKind(0x41, kind);
    RevadidaBench bench;
    ScriptedNode server(bench.bus(kBus0), node);
    SdoBusLog log(bench.bus(kBus0), node);
    HeardFence fence(bench.bus(kBus0));
    simkit::BusPeer other(bench.bus(kBus0));
    server.setAnswerDelay(kCopyLate);
    server.setCounted(kStatusWord, 0);
    for (const CopiedObject& o : kCopiedObjects) {
        server.setObject(o.index, o.subIndex, {o.bytes, o.bytes + o.size});
        server.setCopyFirst(o.index, o.subIndex);
    }
    const auto read = [&](uint16_t& value) {
        return revadida_readDirectory(kBus0, node, kStatusWord, 0, REVADIDA_UINT16, &value,
                                      kCopyCallMs);
    };
    ASSERT_EQ(0, openAdapter(kind, kBus0));
    for (uint16_t expected = 1; expected < kOthersRead; ++expected) {
        uint16_t value = 0;
        ASSERT_EQ(0, read(value));
        ASSERT_EQ(expected, value);
    }
    ASSERT_TRUE(other.send(simkit::BusPeer::frame(
        kSdoRequestBase + node,
        {0x40, uint8_t(kStatusWord), uint8_t(kStatusWord >> 8), 0, 0, 0, 0, 0})));
    ASSERT_TRUE(fence.pass(kCopyWait));
    uint16_t value = 0;
    const int status = read(value);
    EXPECT_NE(kOthersRead, value) << "the read took the answer to the other master's read";
    EXPECT_EQ(0, status);
    EXPECT_EQ(kLastRead, value);
    const auto requests = log.requests();
    ASSERT_TRUE(log.waitAllAnswered(requests.size(), kCopyWait));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));

    const auto answers = log.answers();
    const auto others = std::find_if(answers.begin(), answers.end(), [](const SdoBusLog::Entry& e) {
        return isStatusAnswer(e.frame) && statusValue(e.frame) == kOthersRead;
    });
    ASSERT_NE(answers.end(), others);
    EXPECT_GT(others->at, requests.back().at) << "the other master's answer came too early";
    std::printf(
        "kind %d: the read returned %u (the other master's answer %u); %zu requests and "
        "%zu answers on the bus\n",
        int(kind), unsigned(value), unsigned(kOthersRead), requests.size(), answers.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, LateMarkerCopy, everyKind(), kindName);

}  // namespace
}  // namespace revadidatest
