// Which frames from a server fit an SDO request of the client: by the request's step (initiate
// download or upload, a download or upload segment with its toggle) and, for an initiate answer
// or an abort, by the object it names; what another client's request asks for; and which two
// frames one request may have for its answers.
#include "expectedanswer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace revadida {
namespace {

using Frame = std::array<uint8_t, 8>;

constexpr uint16_t kIndex = 0x1018;
constexpr uint8_t kSub = 2;

Frame sdoFrame(uint8_t command, uint16_t index = kIndex, uint8_t subIndex = kSub) {
    return {command, uint8_t(index), uint8_t(index >> 8), subIndex, 0, 0, 0, 0};
}

struct FitCase {
    std::string name;
    Frame request;
    std::vector<Frame> fitting;
    std::vector<Frame> notFitting;
};

class Fits : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fits, AnswerFitsTheRequestsStep) {
    const FitCase& c = GetParam();
    ExpectedAnswer expected;
    ASSERT_TRUE(ExpectedAnswer::of(c.request.data(), kIndex, kSub, expected));
    for (const Frame& answer : c.fitting) EXPECT_TRUE(expected.fits(answer.data())) << answer[0];
    for (const Frame& answer : c.notFitting)
        EXPECT_FALSE(expected.fits(answer.data())) << answer[0];
}

const Frame kAbort = sdoFrame(0x80);
const Frame kAbortOfAnother = sdoFrame(0x80, kIndex, 1);
const Frame kAbortOfNothing = sdoFrame(0x80, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Steps, Fits,
    ::testing::Values(
        FitCase{"InitiateDownload",
                sdoFrame(0x23),
                {sdoFrame(0x60), kAbort},
                {sdoFrame(0x60, 0x1018, 1), sdoFrame(0x43), sdoFrame(0x20), kAbortOfAnother,
                 kAbortOfNothing}},
        FitCase{"InitiateUpload",
                sdoFrame(0x40),
                {sdoFrame(0x43), sdoFrame(0x4F), sdoFrame(0x41), kAbort},
                {sdoFrame(0x43, 0x1019), sdoFrame(0x60), sdoFrame(0x00), kAbortOfNothing}},
        // Segment answers name no object: their toggle must be the request's.
        FitCase{"DownloadSegmentToggle1",
                sdoFrame(0x10),
                {sdoFrame(0x30, 0, 0), kAbort},
                {sdoFrame(0x20, 0, 0), sdoFrame(0x10, 0, 0), sdoFrame(0x60), kAbortOfNothing}},
        FitCase{"UploadSegmentToggle0",
                sdoFrame(0x60),
                {sdoFrame(0x00, 0, 0), sdoFrame(0x0B, 0, 0), kAbort},
                {sdoFrame(0x10, 0, 0), sdoFrame(0x20, 0, 0), sdoFrame(0x43), kAbortOfAnother}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST(ExpectedAnswer, AbortsAndBlockRequestsAskForNothing) {
    ExpectedAnswer expected;
    for (const uint8_t command : {0x80, 0xA0, 0xC2})
        EXPECT_FALSE(ExpectedAnswer::of(sdoFrame(command).data(), kIndex, kSub, expected))
            << command;
}

// Only an initiate request of the same kind for the same object can take another's answer.
TEST(ExpectedAnswer, OnlyTheSameRequestAgainMayTakeItsAnswer) {
    using Step = ExpectedAnswer::Step;
    const ExpectedAnswer write{Step::DownloadInitiate, kIndex, kSub};
    EXPECT_TRUE(write.mayPassFor({Step::DownloadInitiate, kIndex, kSub}));
    EXPECT_FALSE(write.mayPassFor({Step::UploadInitiate, kIndex, kSub}));
    EXPECT_FALSE(write.mayPassFor({Step::DownloadInitiate, kIndex, 1}));
    EXPECT_FALSE(ExpectedAnswer(Step::UploadSegment, kIndex, kSub)
                     .mayPassFor({Step::UploadInitiate, kIndex, kSub}));
}

// Of another client's segments the object is not known: any abort may end them. A request of a
// kind the library never sends is answered by frames of kinds the library never asks for, or an
// abort of any object; an abort asks for nothing.
TEST(ExpectedAnswer, AnotherClientsRequests) {
    ExpectedAnswer expected;
    ASSERT_TRUE(ExpectedAnswer::ofAnother(sdoFrame(0x60).data(), 8, expected));
    EXPECT_TRUE(expected.fits(sdoFrame(0x00, 0, 0).data()));
    EXPECT_TRUE(expected.fits(kAbortOfNothing.data()));
    EXPECT_FALSE(expected.names(kIndex, kSub));
    ASSERT_TRUE(ExpectedAnswer::ofAnother(sdoFrame(0x40).data(), 8, expected));
    EXPECT_TRUE(expected.fits(sdoFrame(0x43).data()));
    EXPECT_FALSE(expected.fits(kAbortOfAnother.data()));
    EXPECT_TRUE(expected.names(kIndex, kSub));
    for (const Frame& request : {sdoFrame(0xA0), sdoFrame(0xC2)}) {
        ASSERT_TRUE(ExpectedAnswer::ofAnother(request.data(), 8, expected));
        EXPECT_TRUE(expected.fits(sdoFrame(0xC4).data()));
        EXPECT_TRUE(expected.fits(kAbortOfNothing.data()));
        EXPECT_FALSE(expected.fits(sdoFrame(0x43).data()));
    }
    ASSERT_TRUE(ExpectedAnswer::ofAnother(sdoFrame(0x40).data(), 3, expected));
    EXPECT_TRUE(expected.fits(kAbortOfAnother.data()));
    EXPECT_FALSE(ExpectedAnswer::ofAnother(kAbort.data(), 8, expected));
}

struct AlikeCase {
    const char* name;
    Frame first;
    Frame second;
    bool alike;
};

class Alike : public ::testing::TestWithParam<AlikeCase> {};

// A frame right behind another that one request may have for both its answers is a copy, a
// repeat or the answer to a copy of the request: an answer of the same kind and object (two
// upload answers, two confirmations, two aborts), a segment of the same kind and toggle, or an
// abort behind a segment; never a confirmation or an upload answer and an abort of one object.
TEST_P(Alike, OneRequestMayHaveBoth) {
    const AlikeCase& c = GetParam();
    EXPECT_EQ(c.alike, mayAnswerAlike(c.first.data(), c.second.data()));
    EXPECT_EQ(c.alike, mayAnswerAlike(c.second.data(), c.first.data()));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Alike,
    ::testing::Values(
        AlikeCase{"Identical", sdoFrame(0x43), sdoFrame(0x43), true},
        AlikeCase{"ReadOfOtherSize", sdoFrame(0x43), sdoFrame(0x4F), true},
        AlikeCase{"ReadAndWriteOfOneObject", sdoFrame(0x43), sdoFrame(0x60), false},
        AlikeCase{"ReadsOfTwoObjects", sdoFrame(0x43), sdoFrame(0x43, kIndex, 1), false},
        AlikeCase{"ConfirmationAndAbortOfOneObject", sdoFrame(0x60), kAbort, false},
        AlikeCase{"UploadAnswerAndAbortOfOneObject", sdoFrame(0x4F), kAbort, false},
        AlikeCase{"AnswerAndAbortOfAnother", sdoFrame(0x60), kAbortOfAnother, false},
        AlikeCase{"AbortsOfOneObject", kAbort, sdoFrame(0x80, kIndex, kSub), true},
        AlikeCase{"SegmentsOfOneToggle", sdoFrame(0x00, 1, 2), sdoFrame(0x01, 3, 4), true},
        AlikeCase{"SegmentsOfTwoToggles", sdoFrame(0x00), sdoFrame(0x10), false},
        AlikeCase{"SegmentAndAbort", sdoFrame(0x00), kAbortOfNothing, true},
        AlikeCase{"SegmentAndInitiate", sdoFrame(0x00), sdoFrame(0x43), false}),
    [](const ::testing::TestParamInfo<AlikeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace revadida
