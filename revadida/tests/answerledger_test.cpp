// The SDO client's ledger of each server's requests and answers, on a simulated clock: which
// request a frame answers, when a transfer may start, how long a request stays owed, and how the
// margins follow a late server.
#include "answerledger.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace revadida {
namespace {

using std::chrono::milliseconds;
using Clock = AnswerLedger::Clock;
using Step = ExpectedAnswer::Step;
using Verdict = AnswerLedger::Verdict;
using Frame = std::array<uint8_t, 8>;

constexpr uint16_t kX = 0x6060;  // two objects of one server
constexpr uint16_t kY = 0x6041;
constexpr uint32_t kShortMs = 30;  // margin 90 ms: a request lapses 180 ms after it went out
constexpr uint32_t kLongMs = 300;  // margin 900 ms
// The same node on two adapters: two servers.
const AnswerLedger::Server kServers[] = {{0, 1}, {1, 1}};

const ExpectedAnswer kWriteX{Step::DownloadInitiate, kX, 0};
const ExpectedAnswer kWriteY{Step::DownloadInitiate, kY, 0};
const ExpectedAnswer kReadX{Step::UploadInitiate, kX, 0};
const ExpectedAnswer kReadY{Step::UploadInitiate, kY, 0};

Frame frame(uint8_t command, uint16_t index, uint8_t subIndex = 0) {
    return {command, uint8_t(index), uint8_t(index >> 8), subIndex, 0, 0, 0, 0};
}
const Frame kConfirmX = frame(0x60, kX);  // download response
const Frame kValueX = frame(0x4F, kX);    // expedited upload response
const Frame kValueY = frame(0x4F, kY);
const Frame kAbortX = frame(0x80, kX);              // abort naming the object
const Frame kAbortNothing = frame(0x80, 0);         // abort naming no object
const Frame kUploadSegment0 = frame(0x00, 0x0201);  // segment, toggle 0 (its bytes are data)
const Frame kUploadSegment1 = frame(0x10, 0x0201);  // segment, toggle 1

enum class Op {
    Request,     // a request of transfer went out (expected, timeoutMs)
    InProgress,  // transfer is the one in progress (0: none)
    Answer,      // a frame came; expect verdict
    Ask,         // may a transfer asking expected first start? expect may; else until
    Margin,      // a request of a call of timeoutMs gets marginMs
};

struct Action {
    Op op;
    int atMs = 0;
    ExpectedAnswer expected{};
    uint32_t timeoutMs = kShortMs;
    uint64_t transfer = 0;
    Frame data{};
    Verdict verdict = Verdict::Unasked;
    bool may = false;
    int untilMs = -1;  // Ask: when the hold ends; Margin: the margin
    int server = 0;    // which of kServers
};

Action request(int atMs, const ExpectedAnswer& expected, uint64_t transfer,
               uint32_t timeoutMs = kShortMs, int server = 0) {
    Action a{Op::Request, atMs, expected, timeoutMs, transfer};
    a.server = server;
    return a;
}
Action inProgress(uint64_t transfer) { return {Op::InProgress, 0, {}, 0, transfer}; }
Action answer(int atMs, const Frame& data, Verdict verdict, int server = 0) {
    Action a{Op::Answer, atMs};
    a.data = data;
    a.verdict = verdict;
    a.server = server;
    return a;
}
Action ask(int atMs, const ExpectedAnswer& expected, bool may, int untilMs = -1, int server = 0) {
    Action a{Op::Ask, atMs, expected};
    a.may = may;
    a.untilMs = untilMs;
    a.server = server;
    return a;
}
Action margin(uint32_t timeoutMs, int marginMs) {
    Action a{Op::Margin};
    a.timeoutMs = timeoutMs;
    a.untilMs = marginMs;
    return a;
}

struct Case {
    std::string name;
    std::vector<Action> actions;
};

class Ledger : public ::testing::TestWithParam<Case> {};

TEST_P(Ledger, PairsAnswersAndHoldsRequests) {
    AnswerLedger ledger;
    const Clock::time_point origin{};
    for (const Action& a : GetParam().actions) {
        const Clock::time_point at = origin + milliseconds(a.atMs);
        const AnswerLedger::Server& server = kServers[a.server];
        SCOPED_TRACE("action at " + std::to_string(a.atMs) + " ms");
        switch (a.op) {
            case Op::Request:
                ledger.noteRequest(server, a.expected, at, a.timeoutMs, a.transfer);
                break;
            case Op::InProgress:
                ledger.setInProgress(a.transfer);
                break;
            case Op::Answer:
                EXPECT_EQ(a.verdict, ledger.takeAnswer(server, a.data.data(), at));
                break;
            case Op::Ask: {
                Clock::time_point changeAt{};
                EXPECT_EQ(a.may, ledger.mayAsk(server, a.expected, at, changeAt));
                if (!a.may) {
                    EXPECT_EQ(origin + milliseconds(a.untilMs), changeAt);
                }
                break;
            }
            case Op::Margin:
                EXPECT_EQ(milliseconds(a.untilMs), ledger.marginOf(server, a.timeoutMs));
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Ledger,
    ::testing::Values(
        Case{"NeverAskedServerMayBeAsked", {ask(0, kWriteX, true)}},
        // The same request again waits for the owed answer; it came in time.
        Case{"AnswerInTimeEndsTheWait",
             {request(0, kWriteX, 1), ask(30, kWriteX, false, 180),
              answer(50, kConfirmX, Verdict::Owed), ask(50, kWriteX, true)}},
        // An owed answer names its own object and kind: it cannot be taken for another
        // object's, nor for a read of the same one, so those need not wait.
        Case{"OnlyTheSameKindForTheSameObjectWaits",
             {request(0, kWriteX, 1), ask(1, kWriteY, true), ask(1, kReadX, true),
              ask(1, kWriteX, false, 180)}},
        // No answer: the request lapses after twice its margin; an answer in the second margin
        // is still its own.
        Case{"LostAnswerLapsesAfterTwoMargins",
             {request(0, kWriteX, 1), ask(179, kWriteX, false, 180), ask(180, kWriteX, true),
              request(200, kWriteX, 2), answer(250, kConfirmX, Verdict::Owed)}},
        Case{"LateAnswerWithinTwoMarginsIsTheRequestsOwn",
             {request(0, kWriteX, 1), answer(150, kConfirmX, Verdict::Owed),
              ask(150, kWriteX, true)}},
        // Of the frames from the server, the transfer in progress gets only one that fits its
        // step: its kind of answer naming its object, or an abort naming its object.
        Case{"TransferInProgressTakesOnlyWhatFitsItsStep",
             {inProgress(2), request(0, kReadX, 2), answer(1, kConfirmX, Verdict::Unasked),
              answer(2, kValueY, Verdict::Unasked), answer(3, kAbortNothing, Verdict::Unasked),
              answer(4, kValueX, Verdict::InProgress), answer(5, kValueX, Verdict::Unasked)}},
        Case{"SegmentAnswersMustCarryTheExpectedToggle",
             {inProgress(3), request(0, {Step::UploadSegment, kX, 0, 1}, 3),
              answer(1, kUploadSegment0, Verdict::Unasked),
              answer(2, kUploadSegment1, Verdict::InProgress)}},
        // A server answers in order: once a later request is answered, an earlier one will not
        // be any more, and the request it held may go.
        Case{"LaterAnswerSettlesEarlierRequests",
             {request(0, kWriteX, 1), inProgress(2), request(5, kReadY, 2),
              answer(6, kValueY, Verdict::InProgress), inProgress(0), ask(6, kWriteX, true),
              answer(7, kConfirmX, Verdict::Unasked)}},
        // An abort naming the object fits the owed write and the read in progress: it belongs
        // to the older request, and the read goes on to its own answer.
        Case{"FrameFittingTwoRequestsGoesToTheOlder",
             {request(0, kWriteX, 1), inProgress(2), request(5, kReadX, 2),
              answer(40, kAbortX, Verdict::Owed), answer(41, kValueX, Verdict::InProgress)}},
        // Answered 100 ms after a 30 ms call's request, beyond its 90 ms margin: the margins that
        // follow cover that lateness until an answer in time brings them back.
        Case{"MarginsCoverTheLatenessShown",
             {margin(kShortMs, 90), request(0, kWriteX, 1), answer(100, kConfirmX, Verdict::Owed),
              margin(kShortMs, 190), margin(kLongMs, 1000), request(100, kWriteX, 2),
              ask(101, kWriteX, false, 480), answer(200, kConfirmX, Verdict::Owed),
              request(200, kWriteY, 3), answer(201, frame(0x60, kY), Verdict::Owed),
              margin(kShortMs, 91)}},
        // The server answered a 30 ms call 170 ms late. A request that went out right after the
        // one before it was settled gets a frame only 40 ms later: it may be that one's answer,
        // come late, so the transfer in progress cannot tell it for its own. Its own answer comes
        // next and settles it.
        Case{"EarlyAnswerFromALateServerIsNotTrusted",
             {request(0, kWriteX, 1), answer(170, kConfirmX, Verdict::Owed), inProgress(2),
              request(170, kWriteX, 2), answer(210, kConfirmX, Verdict::Undecided),
              ask(211, kWriteX, false, 690), answer(340, kConfirmX, Verdict::Owed),
              ask(340, kWriteX, true), margin(kShortMs, 260)}},
        // No second frame came: the early one was the request's own, the server has become
        // quick again, and the margins follow it once the doubted request lapsed.
        Case{
            "DoubtedRequestLapsesAndTheServerCountsAsQuickAgain",
            {request(0, kWriteX, 1), answer(170, kConfirmX, Verdict::Owed),
             request(170, kWriteX, 2), answer(172, kConfirmX, Verdict::Owed), margin(kShortMs, 260),
             ask(689, kWriteX, false, 690), ask(690, kWriteX, true), margin(kShortMs, 92)}},
        // A request for another object after a settled one is no suspect: its early answer is
        // trusted.
        Case{"EarlyAnswerToAnotherObjectIsTrusted",
             {request(0, kWriteX, 1), answer(170, kConfirmX, Verdict::Owed), inProgress(2),
              request(170, kReadY, 2), answer(171, kValueY, Verdict::InProgress),
              margin(kShortMs, 91)}},
        // A server that sends frames nothing asked for (a copy of each answer, or another
        // master's answers): a frame just like one it sent within the last two margins may be a
        // copy, and the transfer in progress cannot tell it for its own. Two margins after the
        // last frame nothing asked for, its frames count as answers again.
        Case{"FrameLikeARecentOneIsNotTrustedFromAServerSendingUnaskedFrames",
             {request(0, kWriteX, 1), answer(1, kConfirmX, Verdict::Owed),
              answer(2, kConfirmX, Verdict::Unasked), inProgress(2), request(5, kWriteX, 2),
              answer(6, kConfirmX, Verdict::Undecided), answer(7, kAbortX, Verdict::Owed),
              inProgress(3), request(8, kWriteX, 3), answer(9, kAbortX, Verdict::Undecided),
              answer(10, kConfirmX, Verdict::Owed), inProgress(4), request(200, kWriteX, 4),
              answer(201, kConfirmX, Verdict::InProgress)}},
        // A server that repeats its previous frame before each answer: the first repeat cannot be
        // told from an answer, the one answer after it comes unasked, and from then on a frame
        // just like the one before is a copy, a second frame the request's own.
        Case{"RepeatOfThePreviousFrameIsNotTrustedOnceSeen",
             {request(0, kWriteX, 1), answer(1, kConfirmX, Verdict::Owed), inProgress(2),
              request(5, kWriteX, 2), answer(6, kConfirmX, Verdict::InProgress),
              answer(7, kAbortX, Verdict::Unasked), inProgress(3), request(10, kWriteX, 3),
              answer(11, kAbortX, Verdict::Undecided), answer(12, kConfirmX, Verdict::Owed),
              inProgress(4), request(15, kWriteX, 4), answer(16, kConfirmX, Verdict::Undecided),
              answer(17, kAbortX, Verdict::Owed)}},
        Case{"SameAnswerAgainFromAServerInStepIsTrusted",
             {request(0, kWriteX, 1), answer(1, kConfirmX, Verdict::Owed), inProgress(2),
              request(5, kWriteX, 2), answer(6, kConfirmX, Verdict::InProgress)}},
        // Servers are told apart by adapter as well as node id.
        Case{"SameNodeOnAnotherAdapterIsAnotherServer",
             {request(0, kWriteX, 1), answer(10, kConfirmX, Verdict::Unasked, 1),
              ask(11, kWriteX, false, 180), ask(11, kWriteX, true, -1, 1),
              answer(20, kConfirmX, Verdict::Owed), ask(20, kWriteX, true)}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace revadida
