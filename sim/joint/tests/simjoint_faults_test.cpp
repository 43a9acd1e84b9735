// Fault injection of one joint: each fault command and what the bus then sees, and the
// commands that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "jointharness.h"

namespace simjoint {
namespace {

// A remote request on 0x701, 0x700 plus node 1, asks the joint for its node guarding answer.
JointFrame guardRequest() {
    JointFrame f;
    f.id = 0x701;
    f.remote = true;
    return f;
}

// An expedited upload request (0x40) on 0x601 for node 1, with the index little-endian in bytes 1
// and 2 and the sub-index in byte 3; answers come on 0x581.
void sendUpload(JointHarness& h, uint16_t index, uint8_t sub) {
    h.sendData(0x601, {0x40, uint8_t(index), uint8_t(index >> 8), sub, 0, 0, 0, 0});
}

TEST(SimJointFaults, SilentJointAnswersNothingButStillListens) {
    JointHarness h;
    // While silent, neither guard nor SDO requests are answered, yet an NMT start still moves the
    // joint to Operational.
    ASSERT_EQ(h.joint().control("silent on", h.now()), "");
    h.take();
    h.send(guardRequest());
    EXPECT_FALSE(h.upload(0x1000, 0).answered);
    h.nmt(0x01, 1);
    EXPECT_TRUE(h.sent().empty());
    EXPECT_EQ(h.joint().nmtState(), NmtState::Operational);
    ASSERT_EQ(h.joint().control("silent off", h.now()), "");
    EXPECT_TRUE(h.upload(0x1000, 0).answered);
}

TEST(SimJointFaults, SdoAnswersComeTheGivenTimeLater) {
    JointHarness h;
    // The answer is absent at 49 ms and present at exactly 50 ms.
    ASSERT_EQ(h.joint().control("sdo-delay 50", h.now()), "");
    h.take();
    sendUpload(h, 0x1000, 0);
    h.advanceMs(49);
    EXPECT_TRUE(h.framesWithId(0x581).empty());
    h.advanceMs(1);
    EXPECT_EQ(h.framesWithId(0x581).size(), 1u);
}

TEST(SimJointFaults, SdoDelayRangeSpreadsTheAnswers) {
    JointHarness h;
    ASSERT_EQ(h.joint().control("sdo-delay 20 40", h.now()), "");
    h.take();
    int earliest = 1000;
    int latest = 0;
    // For 50 requests, the joint is stepped 1 ms at a time until the answer appears (at most 100
    // ms): every delay must fall in 20 to 40 ms, and not all delays may be equal. A range given
    // high before low is refused.
    for (int i = 0; i < 50; ++i) {
        sendUpload(h, 0x1000, 0);
        int ms = 0;
        while (h.framesWithId(0x581).empty() && ms < 100) {
            h.advanceMs(1);
            ++ms;
        }
        h.take();
        earliest = std::min(earliest, ms);
        latest = std::max(latest, ms);
    }
    EXPECT_GE(earliest, 20);
    EXPECT_LE(latest, 40);
    EXPECT_LT(earliest, latest);
    EXPECT_NE(h.joint().control("sdo-delay 40 20", h.now()), "");
}

// A server answers in the order it was asked: with the delay lowered, the next answers wait
// behind the ones still held back.
TEST(SimJointFaults, SdoAnswersKeepTheOrderOfTheirRequests) {
    JointHarness h;
    ASSERT_EQ(h.joint().control("sdo-delay 50", h.now()), "");
    h.take();
    sendUpload(h, 0x1000, 0);
    // Lowering the delay to 0 does not let the second answer overtake: both arrive together at 50
    // ms, 0x1000 first.
    ASSERT_EQ(h.joint().control("sdo-delay 0", h.now()), "");
    sendUpload(h, 0x6041, 0);
    EXPECT_TRUE(h.framesWithId(0x581).empty());
    h.advanceMs(50);
    const auto answers = h.framesWithId(0x581);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].data[1] | answers[0].data[2] << 8, 0x1000);
    EXPECT_EQ(answers[1].data[1] | answers[1].data[2] << 8, 0x6041);
    h.take();
    EXPECT_TRUE(h.upload(0x1000, 0).answered);  // nothing held back any more: at once
}

// An answer due but not yet sent (the joint's clock has passed its moment, its next tick has not
// come) still goes before one asked for later.
TEST(SimJointFaults, AnswerDueButNotYetSentStaysFirst) {
    JointHarness h;
    ASSERT_EQ(h.joint().control("sdo-delay 10", h.now()), "");
    h.take();
    sendUpload(h, 0x1000, 0);
    ASSERT_EQ(h.joint().control("sdo-delay 0", h.now()), "");
    // The request comes 20 ms on, before the joint's next tick.
    const Micros later = h.now() + Micros(20000);
    JointFrame request;
    request.id = 0x601;
    request.length = 8;
    request.data[0] = 0x40;
    request.data[1] = 0x41;
    request.data[2] = 0x60;
    h.joint().receive(request, later);
    h.joint().tick(later);
    const auto answers = h.framesWithId(0x581);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].data[1] | answers[0].data[2] << 8, 0x1000);
    EXPECT_EQ(answers[1].data[1] | answers[1].data[2] << 8, 0x6041);
}

TEST(SimJointFaults, AbortsTheGivenObject) {
    JointHarness h;
    // An abort code can be given; without one, the abort is 0x08000000. The fault is tied to its
    // sub-index, so 0x2016:2 is answered normally, and it also aborts downloads. "abort off"
    // removes it.
    ASSERT_EQ(h.joint().control("abort 0x6064 0x06040047", h.now()), "");
    ASSERT_EQ(h.joint().control("abort 0x2016:1", h.now()), "");
    EXPECT_EQ(h.upload(0x6064, 0).abortCode, 0x06040047u);
    EXPECT_EQ(h.upload(0x2016, 1).abortCode, 0x08000000u);
    EXPECT_EQ(h.upload(0x2016, 2).abortCode, 0u);
    EXPECT_EQ(h.downloadU32(0x6064, 0, 1), 0x06040047u);
    ASSERT_EQ(h.joint().control("abort off", h.now()), "");
    EXPECT_EQ(h.upload(0x6064, 0).abortCode, 0u);
}

TEST(SimJointFaults, CountedAbortAnswersTheNextAccessesThenTheObject) {
    JointHarness h;
    // "times 2" aborts two accesses to that exact sub-index and then answers normally; once all
    // counts are used up, the fault list is empty.
    ASSERT_EQ(h.joint().control("abort 0x1018:1 times 2", h.now()), "");
    ASSERT_EQ(h.joint().control("abort 0x6064 0x06040047 times 1", h.now()), "");
    EXPECT_EQ(h.upload(0x1018, 1).abortCode, 0x08000000u);
    EXPECT_EQ(h.upload(0x1018, 2).abortCode, 0u);  // another sub-index is not counted
    EXPECT_EQ(h.upload(0x1018, 1).abortCode, 0x08000000u);
    EXPECT_EQ(h.upload(0x1018, 1).abortCode, 0u);
    EXPECT_EQ(h.downloadU32(0x6064, 0, 1), 0x06040047u);
    EXPECT_EQ(h.upload(0x6064, 0).abortCode, 0u);
    EXPECT_TRUE(h.joint().faults().aborts.empty());
}

TEST(SimJointFaults, AbortAfterLetsTheNextAccessesThrough) {
    JointHarness h;
    // "after 2 times 1" lets two accesses through, aborts the third and answers the fourth; "after
    // 1" with no count lets one through and aborts from then on. A count that is not a number is
    // refused.
    ASSERT_EQ(h.joint().control("abort 0x1018:1 after 2 times 1", h.now()), "");
    ASSERT_EQ(h.joint().control("abort 0x6064 after 1", h.now()), "");
    EXPECT_EQ(h.upload(0x1018, 1).abortCode, 0u);
    EXPECT_EQ(h.upload(0x1018, 1).abortCode, 0u);
    EXPECT_EQ(h.upload(0x1018, 1).abortCode, 0x08000000u);
    EXPECT_EQ(h.upload(0x1018, 1).abortCode, 0u);
    EXPECT_EQ(h.upload(0x6064, 0).abortCode, 0u);
    EXPECT_EQ(h.upload(0x6064, 0).abortCode, 0x08000000u);
    EXPECT_EQ(h.upload(0x6064, 0).abortCode, 0x08000000u);
    EXPECT_NE(h.joint().control("abort 0x6064 after x", h.now()), "");
}

TEST(SimJointFaults, GuardAnswersComeTheGivenTimeLater) {
    JointHarness h;
    // A guard answer delayed by 40 ms and an SDO answer delayed by 20 ms go out by due time,
    // whatever order they were asked in; the guard answer 0x7F reports pre-operational.
    ASSERT_EQ(h.joint().control("guard-delay 40", h.now()), "");
    ASSERT_EQ(h.joint().control("sdo-delay 20", h.now()), "");
    h.take();
    h.send(guardRequest());
    sendUpload(h, 0x1000, 0);
    h.advanceMs(19);
    EXPECT_TRUE(h.sent().empty());
    h.advanceMs(1);
    EXPECT_EQ(h.framesWithId(0x581).size(), 1u);  // due first, though asked for second
    EXPECT_TRUE(h.framesWithId(0x701).empty());
    h.advanceMs(20);
    ASSERT_EQ(h.framesWithId(0x701).size(), 1u);
    EXPECT_EQ(h.framesWithId(0x701)[0].data[0], 0x7F);
}

TEST(SimJointFaults, WrongLengthAnswersOneByteMore) {
    JointHarness h;
    ASSERT_EQ(h.joint().control("wrong-length 0x6041", h.now()), "");
    ASSERT_EQ(h.joint().control("wrong-length 0x1000:0", h.now()), "");
    uint8_t rq[8] = {0x40, 0x41, 0x60, 0x00};
    uint8_t rs[8];
    ASSERT_TRUE(h.request(rq, rs));
    // 0x47 is an expedited answer whose size field gives 4 - 1 = 3 bytes, one more than the two of
    // the 16-bit status word. A bare index also covers sub-index 0, and 0x6064 has no fault set,
    // so it keeps its four bytes.
    EXPECT_EQ(rs[0], 0x47);                          // three bytes for a 16-bit object
    EXPECT_EQ(h.upload(0x1000, 0).data.size(), 5u);  // segmented, five bytes
    EXPECT_EQ(h.upload(0x6064, 0).data.size(), 4u);
}

TEST(SimJointFaults, StaleAnswerToTheEarlierRequestComesFirst) {
    JointHarness h;
    // With stale on, the answer to the 0x1000 upload is sent again before the answer to the new
    // 0x6041 request, so the second request yields two frames.
    ASSERT_EQ(h.joint().control("stale on", h.now()), "");
    sendUpload(h, 0x1000, 0);
    h.take();
    sendUpload(h, 0x6041, 0);
    const auto answers = h.framesWithId(0x581);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].data[1] | answers[0].data[2] << 8, 0x1000);
    EXPECT_EQ(answers[1].data[1] | answers[1].data[2] << 8, 0x6041);
}

TEST(SimJointFaults, DuplicateSendsEveryAnswerTwice) {
    JointHarness h;
    ASSERT_EQ(h.joint().control("duplicate on", h.now()), "");
    h.take();
    sendUpload(h, 0x1000, 0);
    const auto answers = h.framesWithId(0x581);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(std::equal(answers[0].data, answers[0].data + 8, answers[1].data));
    ASSERT_EQ(h.joint().control("duplicate off", h.now()), "");
    h.take();
    sendUpload(h, 0x1000, 0);
    EXPECT_EQ(h.framesWithId(0x581).size(), 1u);
}

TEST(SimJointFaults, AbortsNameSubIndexZeroWhenTold) {
    JointHarness h;
    h.take();
    // Sent before "abort-sub0 on", the first abort still names sub-index 1.
    sendUpload(h, 0x1000, 1);
    ASSERT_EQ(h.joint().control("abort-sub0 on", h.now()), "");
    sendUpload(h, 0x1000, 1);
    sendUpload(h, 0x1000, 0);
    const auto answers = h.framesWithId(0x581);
    ASSERT_EQ(answers.size(), 3u);
    // A sub-index the device type lacks: aborted, naming it, then naming sub-index 0.
    EXPECT_EQ(answers[0].data[0], 0x80);
    EXPECT_EQ(answers[0].data[3], 1);
    EXPECT_EQ(answers[1].data[0], 0x80);
    EXPECT_EQ(answers[1].data[3], 0);
    // Answers that are no aborts keep their sub-index.
    EXPECT_EQ(answers[2].data[0] & 0xE0, 0x40);
}

// How a joint answers requests for objects it lacks, and uploads of sub-indices of single values:
// one row per fault, the answers it gives to the same requests.
struct SdoRequest {
    const char* what;
    uint8_t command;
    uint16_t index;
    uint8_t subIndex;
};
// Command 0x40 is an upload, and 0x2F a one-byte expedited download.
constexpr SdoRequest kProbeRequests[] = {
    {"upload of an index no device has", 0x40, 0xC123, 0},
    {"upload of a sub-index the device type lacks", 0x40, 0x1000, 5},
    {"upload of a sub-index the identity record lacks", 0x40, 0x1018, 7},
    {"download of an index no device has", 0x2F, 0xC123, 0},
    {"upload of the mode of operation", 0x40, 0x6060, 0},
};
constexpr size_t kProbeRequestCount = std::size(kProbeRequests);

// The answer expected to one probe; the last four bytes are compared with code for an abort, or
// with the object's value otherwise.
struct ExpectedAnswer {
    bool answered;
    uint8_t command;  // 0x80: an abort with code; an upload answer: the object's value
    uint16_t index;
    uint8_t subIndex;
    uint32_t code;
};
constexpr ExpectedAnswer kNone{false, 0, 0, 0, 0};
constexpr ExpectedAnswer abortOf(uint16_t index, uint8_t sub, uint32_t code) {
    return {true, 0x80, index, sub, code};
}
constexpr ExpectedAnswer valueOf(uint8_t command, uint16_t index) {
    return {true, command, index, 0, 0};
}
// 0x4F is an expedited upload answer carrying one byte, since the size field gives 4 - 3 = 1.
constexpr ExpectedAnswer kModeRead = valueOf(0x4F, 0x6060);

struct ProbeFaultCase {
    const char* name;
    const char* fault;  // "" for none
    ExpectedAnswer answers[kProbeRequestCount];
};

constexpr uint32_t kNoObject = 0x06020000;
constexpr uint32_t kNoSub = 0x06090011;
// "lacking zero" zeroes index and sub-index in the abort, "lacking shifted" adds 1 to the
// sub-index, and "lacking none" leaves the request unanswered. "sub0-data on" answers a sub-index
// of the single value 0x1000 with its value (0x43, four bytes), but 0x1018 still aborts. The mode
// upload is the same in every row.
const ProbeFaultCase kProbeFaultCases[] = {
    {"NoFault",
     "",
     {abortOf(0xC123, 0, kNoObject), abortOf(0x1000, 5, kNoSub), abortOf(0x1018, 7, kNoSub),
      abortOf(0xC123, 0, kNoObject), kModeRead}},
    {"LackingAbort",
     "lacking abort",
     {abortOf(0xC123, 0, kNoObject), abortOf(0x1000, 5, kNoSub), abortOf(0x1018, 7, kNoSub),
      abortOf(0xC123, 0, kNoObject), kModeRead}},
    {"LackingZero",
     "lacking zero",
     {abortOf(0, 0, kNoObject), abortOf(0, 0, kNoSub), abortOf(0, 0, kNoSub),
      abortOf(0, 0, kNoObject), kModeRead}},
    {"LackingShifted",
     "lacking shifted",
     {abortOf(0xC123, 1, kNoObject), abortOf(0x1000, 6, kNoSub), abortOf(0x1018, 8, kNoSub),
      abortOf(0xC123, 1, kNoObject), kModeRead}},
    {"LackingNone", "lacking none", {kNone, kNone, kNone, kNone, kModeRead}},
    {"AbortSubZero",
     "abort-sub0 on",
     {abortOf(0xC123, 0, kNoObject), abortOf(0x1000, 0, kNoSub), abortOf(0x1018, 0, kNoSub),
      abortOf(0xC123, 0, kNoObject), kModeRead}},
    {"SubZeroData",
     "sub0-data on",
     {abortOf(0xC123, 0, kNoObject), valueOf(0x43, 0x1000), abortOf(0x1018, 7, kNoSub),
      abortOf(0xC123, 0, kNoObject), kModeRead}},
};

class SimJointProbeFaults : public ::testing::TestWithParam<ProbeFaultCase> {};

TEST_P(SimJointProbeFaults, AnswersRequestsForObjectsItLacksAsTold) {
    const ProbeFaultCase& c = GetParam();
    JointHarness h;
    // An empty fault string means the joint runs with no fault set.
    if (*c.fault) {
        ASSERT_EQ(h.joint().control(c.fault, h.now()), "");
    }
    for (size_t k = 0; k < kProbeRequestCount; ++k) {
        const SdoRequest& rq = kProbeRequests[k];
        const ExpectedAnswer& want = c.answers[k];
        const uint8_t request[8] = {
            rq.command, uint8_t(rq.index), uint8_t(rq.index >> 8), rq.subIndex, 0, 0, 0, 0};
        uint8_t answer[8] = {};
        ASSERT_EQ(h.request(request, answer), want.answered) << rq.what;
        if (!want.answered) continue;
        EXPECT_EQ(int(answer[0]), int(want.command)) << rq.what;
        EXPECT_EQ(answer[1] | answer[2] << 8, want.index) << rq.what;
        EXPECT_EQ(int(answer[3]), int(want.subIndex)) << rq.what;
        // Bytes 4 to 7 are read little-endian as either the abort code or the data.
        const uint32_t last =
            uint32_t(answer[4] | answer[5] << 8 | answer[6] << 16 | uint32_t(answer[7]) << 24);
        if (want.command == 0x80) {
            EXPECT_EQ(last, want.code) << rq.what;
        } else {
            // The value the object holds, as sub-index 0 is read.
            const SdoResult value = h.upload(want.index, 0);
            ASSERT_EQ(value.abortCode, 0u) << rq.what;
            ASSERT_LE(value.data.size(), 4u);
            EXPECT_TRUE(std::equal(value.data.begin(), value.data.end(), answer + 4)) << rq.what;
        }
    }
    // "clear" answers as the joint does without faults.
    ASSERT_EQ(h.joint().control("clear", h.now()), "");
    uint8_t answer[8] = {};
    // After "clear", an upload of 0xC123 must abort naming index 0xC123 and sub-index 0: byte 3
    // lands in bits 16 to 23 and must be 0.
    const uint8_t upload[8] = {0x40, 0x23, 0xC1, 0, 0, 0, 0, 0};
    ASSERT_TRUE(h.request(upload, answer));
    EXPECT_EQ(answer[0], 0x80);
    EXPECT_EQ(answer[1] | answer[2] << 8 | answer[3] << 16, 0xC123);
}

INSTANTIATE_TEST_SUITE_P(Faults, SimJointProbeFaults, ::testing::ValuesIn(kProbeFaultCases),
                         [](const ::testing::TestParamInfo<ProbeFaultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SimJointFaults, DropsAShareOfFrames) {
    JointHarness h;
    ASSERT_EQ(h.joint().control("drop 50", h.now()), "");
    h.take();
    // Each of the 400 guard exchanges needs both the request and the answer to survive, 0.5 × 0.5
    // = 0.25, so about 100 answers are expected, bounded by 60 and 140.
    for (int i = 0; i < 400; ++i) h.send(guardRequest());
    // Requests and answers are both lost half the time: about a quarter comes through.
    EXPECT_GT(h.sent().size(), 60u);
    EXPECT_LT(h.sent().size(), 140u);
}

TEST(SimJointFaults, FloodsTheBusAtTheGivenRate) {
    JointHarness h;
    // 2000 frames per second on 0x7E0 give 200 frames in 100 ms, within 2; rate 0 stops the flood.
    ASSERT_EQ(h.joint().control("flood 2000 0x7E0", h.now()), "");
    h.take();
    h.advanceMs(100);
    EXPECT_NEAR(double(h.framesWithId(0x7E0).size()), 200.0, 2.0);
    ASSERT_EQ(h.joint().control("flood 0", h.now()), "");
    h.take();
    h.advanceMs(100);
    EXPECT_TRUE(h.framesWithId(0x7E0).empty());
}

TEST(SimJointFaults, VanishesAndComesBackWithBootUp) {
    JointHarness h;
    // The joint is started first, so coming back in PreOperational shows that it rebooted.
    h.nmt(0x01, 1);
    ASSERT_EQ(h.joint().control("vanish 100", h.now()), "");
    h.take();
    h.send(guardRequest());
    // For 99 ms the joint is absent and ignores the guard request; at 100 ms it sends a boot-up
    // frame, 0x00 on 0x701.
    h.advanceMs(99);
    EXPECT_TRUE(h.sent().empty());
    EXPECT_FALSE(h.joint().present());
    h.advanceMs(1);
    ASSERT_EQ(h.framesWithId(0x701).size(), 1u);
    EXPECT_EQ(h.framesWithId(0x701)[0].data[0], 0x00);
    EXPECT_EQ(h.joint().nmtState(), NmtState::PreOperational);
}

TEST(SimJointFaults, RefusesMalformedCommands) {
    JointHarness h;
    // Refused: unknown switch words, a negative delay, an index above 0xFFFF, a sub-index above
    // 255, abort code 0, count 0, extra numbers, a guard delay of 60001, a drop share above 100,
    // an identifier 0x800 beyond 11 bits, a vanish of 0, two lacking modes at once, and unknown
    // commands.
    for (const char* text :
         {"", "silent maybe", "sdo-delay -1", "abort", "abort 0x10000", "abort 0x6064:300",
          "abort 0x6064 0", "abort 0x6064 times 0", "abort 0x6064 1 2", "guard-delay 60001",
          "drop 101", "flood 10 0x800", "vanish 0", "lacking", "lacking never",
          "lacking zero shifted", "sub0-data", "sub0-data yes", "explode"}) {
        EXPECT_NE(h.joint().control(text, h.now()), "") << text;
    }
    // Refused commands leave the defaults in place: no drop, abort for lacking objects, no
    // sub-index-0 data.
    EXPECT_EQ(h.joint().faults().dropShare, 0.0);
    EXPECT_EQ(h.joint().faults().lacking, JointFaults::Lacking::Abort);
    EXPECT_FALSE(h.joint().faults().subZeroData);
    ASSERT_EQ(h.joint().control("drop 10", h.now()), "");
    ASSERT_EQ(h.joint().control("lacking none", h.now()), "");
    ASSERT_EQ(h.joint().control("sub0-data on", h.now()), "");
    // "clear" returns drop, lacking and sub0-data to those same defaults.
    ASSERT_EQ(h.joint().control("clear", h.now()), "");
    EXPECT_EQ(h.joint().faults().dropShare, 0.0);
    EXPECT_EQ(h.joint().faults().lacking, JointFaults::Lacking::Abort);
    EXPECT_FALSE(h.joint().faults().subZeroData);
}

}  // namespace
}  // namespace simjoint
