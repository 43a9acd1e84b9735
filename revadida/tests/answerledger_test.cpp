// The SDO client's ledger of each server's requests and answers: which request a frame answers,
// what a frame settles, when a call asks for a marker first and which marker it asks for.
#include "answerledger.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace revadida {
namespace {

using Step = ExpectedAnswer::Step;
using Verdict = AnswerLedger::Verdict;
using Frame = AnswerLedger::Frame;

constexpr uint16_t kX = 0x6060;  // two objects of one server
constexpr uint16_t kY = 0x6041;
// The same node on two adapters: two servers.
const AnswerLedger::Server kServers[] = {{0, 1}, {1, 1}};

const ExpectedAnswer kWriteX{Step::DownloadInitiate, kX, 0};
const ExpectedAnswer kReadX{Step::UploadInitiate, kX, 0};
const ExpectedAnswer kReadY{Step::UploadInitiate, kY, 0};
const ExpectedAnswer kMarker1000{Step::UploadInitiate, 0x1000, 0};
const ExpectedAnswer kMarker1018{Step::UploadInitiate, 0x1018, 1};
const ExpectedAnswer kMarker1001{Step::UploadInitiate, 0x1001, 0};
const ExpectedAnswer kMarker1018Highest{Step::UploadInitiate, 0x1018, 0};
const ExpectedAnswer kReadHeartbeat{Step::UploadInitiate, 0x1017, 0};
// Probes: sub-indices of the device type, which no device has.
const ExpectedAnswer kProbe1{Step::UploadInitiate, 0x1000, 1};
const ExpectedAnswer kProbe2{Step::UploadInitiate, 0x1000, 2};

Frame frame(uint8_t command, uint16_t index, uint8_t subIndex = 0, uint8_t value = 0) {
    return {command, uint8_t(index), uint8_t(index >> 8), subIndex, value, 0, 0, 0};
}
const Frame kConfirmX = frame(0x60, kX);      // download response
const Frame kValueX = frame(0x4F, kX, 0, 1);  // expedited upload responses
const Frame kOtherValueX = frame(0x4F, kX, 0, 2);
const Frame kValueXOtherSize = frame(0x4B, kX, 0, 1);
const Frame kValueY = frame(0x4F, kY);
const Frame kAbortX = frame(0x80, kX);          // abort naming the object
const Frame kDeviceType = frame(0x43, 0x1000);  // the markers' answers
const Frame kVendor = frame(0x43, 0x1018, 1);
const Frame kErrorRegister = frame(0x4F, 0x1001);
const Frame kHighestSub = frame(0x4F, 0x1018);
const Frame kHeartbeat = frame(0x4B, 0x1017);
const Frame kProbe1Aborted = frame(0x80, 0x1000, 1);
const Frame kProbe2Aborted = frame(0x80, 0x1000, 2);
const Frame kUploadSegment0 = frame(0x00, 0x0201);  // segment, toggle 0 (its bytes are data)
// Another client's requests on the server's channel.
const Frame kOtherReadsX = frame(0x40, kX);
const Frame kOtherWritesX = frame(0x2F, kX, 0, 1);
const Frame kOtherReadsY = frame(0x40, kY);
const Frame kOtherAborts = frame(0x80, kX);

enum class Op {
    Request,       // a request of transfer went out
    Marker,        // a marker went out
    OtherRequest,  // another client's request (data) was heard
    InProgress,    // transfer is the one in progress (0: none)
    Answer,        // a frame came; expect verdict
    MarkerBefore,  // the marker to go before first: expect expected, or none
    Closed,        // the adapter of the server was closed
};

struct Action {
    Op op;
    ExpectedAnswer expected{};
    uint64_t transfer = 0;
    Frame data{};
    Verdict verdict = Verdict::Drop;
    bool none = false;              // MarkerBefore: no marker
    int server = 0;                 // which of kServers
    ExpectedAnswer first = kReadY;  // the first request a marker is chosen for
};

Action request(const ExpectedAnswer& expected, uint64_t transfer, int server = 0) {
    Action a{Op::Request, expected, transfer};
    a.server = server;
    return a;
}
Action marker(const ExpectedAnswer& expected, int server = 0) {
    Action a{Op::Marker, expected};
    a.server = server;
    return a;
}
Action otherRequest(const Frame& data) {
    Action a{Op::OtherRequest};
    a.data = data;
    return a;
}
Action inProgress(uint64_t transfer) { return {Op::InProgress, {}, transfer}; }
Action answer(const Frame& data, Verdict verdict = Verdict::Drop, int server = 0) {
    Action a{Op::Answer};
    a.data = data;
    a.verdict = verdict;
    a.server = server;
    return a;
}
Action deliver(const Frame& data) { return answer(data, Verdict::Deliver); }
// The marker markerBefore() chooses before first: expected.
Action markerBefore(const ExpectedAnswer& first, const ExpectedAnswer& expected, int server = 0) {
    Action a{Op::MarkerBefore, expected};
    a.first = first;
    a.server = server;
    return a;
}
// No marker before first.
Action noMarker(const ExpectedAnswer& first, int server = 0) {
    Action a{Op::MarkerBefore};
    a.first = first;
    a.none = true;
    a.server = server;
    return a;
}
Action closed() { return {Op::Closed}; }

// What nobody asked before the adapter opened was not heard: the first call to a server has a
// probe go first, and its abort settles the unknown answers.
std::vector<Action> opened(const std::vector<Action>& then, const std::vector<int>& servers = {0}) {
    std::vector<Action> actions;
    for (const int s : servers) {
        actions.push_back(markerBefore(kReadY, kProbe1, s));
        actions.push_back(marker(kProbe1, s));
        actions.push_back(answer(kProbe1Aborted, Verdict::Drop, s));
    }
    actions.insert(actions.end(), then.begin(), then.end());
    return actions;
}

struct Case {
    std::string name;
    std::vector<Action> actions;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void run(AnswerLedger& ledger, const std::vector<Action>& actions) {
    int step = 0;
    for (const Action& a : actions) {
        const AnswerLedger::Server& server = kServers[a.server];
        SCOPED_TRACE("action " + std::to_string(step++));
        switch (a.op) {
            case Op::Request:
                ledger.noteRequest(server, a.expected, a.transfer);
                break;
            case Op::Marker:
                ledger.noteMarker(server, a.expected);
                break;
            case Op::OtherRequest:
                ledger.noteOtherRequest(server, a.data.data(), uint8_t(a.data.size()));
                break;
            case Op::InProgress:
                ledger.setInProgress(a.transfer);
                break;
            case Op::Answer:
                EXPECT_EQ(a.verdict, ledger.takeAnswer(server, a.data.data()));
                break;
            case Op::MarkerBefore: {
                const std::optional<ExpectedAnswer> chosen = ledger.markerBefore(server, a.first);
                if (a.none) {
                    EXPECT_FALSE(chosen) << std::hex << chosen->index();
                    break;
                }
                ASSERT_TRUE(chosen);
                EXPECT_EQ(a.expected.step(), chosen->step());
                EXPECT_EQ(a.expected.index(), chosen->index()) << std::hex << chosen->index();
                EXPECT_EQ(a.expected.subIndex(), chosen->subIndex());
                break;
            }
            case Op::Closed:
                ledger.adapterClosed(server.first);
                break;
        }
    }
}

class Ledger : public ::testing::TestWithParam<Case> {};

TEST_P(Ledger, PairsAnswersAndAsksForMarkers) {
    AnswerLedger ledger;
    run(ledger, GetParam().actions);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Ledger,
    ::testing::ValuesIn(std::vector<Case>{
        // Before the probe's answer a frame of any object may answer a request made before the
        // open; a marker of the pool could have one for its answer as well.
        {"OpenedOwingUnknownAnswers",
         {markerBefore(kMarker1018, kProbe1), marker(kProbe1), inProgress(1),
          request(kMarker1018, 1), answer(kVendor), answer(kProbe1Aborted), deliver(kVendor)}},
        // Nothing in the way: the calls go alone, and the answer only the request fits is its.
        {"CallsOfOtherObjectsGoAlone",
         opened({noMarker(kWriteX), inProgress(1), request(kWriteX, 1), deliver(kConfirmX),
                 noMarker(kReadY)})},
        // A frame that two pending requests fit may be either's: it settles only the older, and
        // the next frame fitting only the newer is its answer.
        {"FrameTwoRequestsFitSettlesTheOlder",
         opened({request(kWriteX, 1), inProgress(2), request(kReadX, 2), otherRequest(kOtherReadsY),
                 answer(kAbortX), answer(kValueY), deliver(kValueX)})},
        // The same request again with the first one pending: a marker first; its answer settles
        // what was on the bus before it, and a frame fitting the request before it cannot be
        // the request's.
        {"MarkerAnswerSettlesWhatWasBeforeIt",
         opened({request(kWriteX, 1), markerBefore(kWriteX, kMarker1000), marker(kMarker1000),
                 inProgress(2), request(kWriteX, 2), answer(kDeviceType), deliver(kConfirmX)})},
        {"FrameBeforeTheMarkersAnswerCannotBeTheRequests",
         opened({request(kWriteX, 1), marker(kMarker1018), inProgress(2), request(kWriteX, 2),
                 answer(kAbortX), answer(kVendor), deliver(kConfirmX)})},
        // A frame like the one right before it (a copy, a repeat, the answer to a copy of the
        // request) answers nothing, also for a request sent in between.
        {"FrameLikeTheOneBeforeItAnswersNothing",
         opened({inProgress(2), request(kReadX, 2), deliver(kValueX), inProgress(3),
                 request(kReadX, 3), otherRequest(kOtherReadsY), answer(kValueX),
                 answer(kValueXOtherSize), answer(kAbortX), answer(kValueY),
                 deliver(kOtherValueX)})},
        {"AbortRightBehindASegmentAnswersNothing",
         opened({inProgress(3), request(kReadX, 3), deliver(frame(0x41, kX, 0, 20)),
                 request({Step::UploadSegment, kX, 0, 0}, 3), deliver(kUploadSegment0),
                 request({Step::UploadSegment, kX, 0, 1}, 3), answer(kAbortX)})},
        // Any answer of the next call that could be like the server's last frame (an abort of the
        // object a read answered, the same read again) has a marker go first: the refusal of a
        // write right after a read of its object ends the write at once.
        {"AnswerLikeTheLastFrameAsksForAMarker",
         opened({inProgress(2), request(kReadX, 2), deliver(kValueX), noMarker(kReadY),
                 markerBefore(kReadX, kMarker1000), markerBefore(kWriteX, kMarker1018),
                 marker(kMarker1018), inProgress(3), request(kWriteX, 3), answer(kVendor),
                 deliver(kAbortX)})},
        // A read takes an answer that only its request and another client's read of its object
        // heard after its hand-over can have, once; it settles nothing, so a copy of it answers
        // nothing and the next read of the object asks for a marker.
        {"ReadTakesAnAnswerOnlyLaterReadsOfItsObjectCanHave",
         opened({otherRequest(kOtherReadsY), inProgress(2), request(kReadX, 2),
                 otherRequest(kOtherReadsX), deliver(kValueX), answer(kOtherValueX),
                 answer(kValueY), answer(kOtherValueX), inProgress(3),
                 markerBefore(kReadX, kMarker1000)})},
        // Not one another client's read heard before the hand-over can have: it is the older.
        {"OtherClientsReadBeforeTheHandOverIsAnsweredFirst",
         opened({otherRequest(kOtherReadsX), markerBefore(kReadX, kMarker1000), marker(kMarker1000),
                 inProgress(2), request(kReadX, 2), answer(kValueX), answer(kDeviceType),
                 deliver(kOtherValueX)})},
        // Nor one another client's write of the object heard after the hand-over can have, nor an
        // answer to a write.
        {"ShareOfAWriteIsNeverTaken",
         opened({inProgress(2), request(kReadX, 2), otherRequest(kOtherWritesX), answer(kAbortX),
                 answer(kValueY), inProgress(3), request(kWriteX, 3), otherRequest(kOtherReadsX),
                 answer(kAbortX)})},
        // Once an answer shows that the other client's request was answered, a frame only the
        // request fits is its answer.
        {"LaterAnswerOfTheOtherClientSettlesItsEarlierRequest",
         opened({inProgress(2), request(kWriteX, 2), otherRequest(kOtherWritesX),
                 otherRequest(kOtherReadsY), answer(kConfirmX), answer(kValueY),
                 deliver(kConfirmX)})},
        {"OtherClientsAbortAsksForNothing",
         opened({otherRequest(kOtherAborts), noMarker(kReadX), inProgress(2), request(kReadX, 2),
                 deliver(kValueX)})},
        // Markers go in turn and never name the call's object nor one another client asks for.
        {"MarkersInTurnNeverAnObjectOthersUse",
         opened({otherRequest(frame(0x40, 0x1000)), answer(kDeviceType), inProgress(2),
                 request(kReadX, 2), deliver(kValueX), markerBefore(kReadX, kMarker1018),
                 markerBefore(kReadX, kMarker1001), markerBefore(kReadX, kMarker1018Highest),
                 request(kMarker1018, 3), markerBefore(kMarker1018, kMarker1001)})},
        // Nor the object of the server's last frame: a copy or a repeat of it would stand for
        // the marker's answer.
        {"MarkerNeverNamesTheLastFramesObject",
         opened({inProgress(2), request(kMarker1000, 2), deliver(kDeviceType), request(kReadX, 3),
                 markerBefore(kReadX, kMarker1018)})},
        // Nor one a pending entry names (a marker whose answer did not come).
        {"MarkerNeverAnObjectPendingEntriesName",
         opened({request(kReadY, 1), marker(kMarker1000), markerBefore(kReadY, kMarker1018)})},
        // With every object of the pool named or another client's, a probe.
        {"ProbeWhenNoObjectOfThePoolIsFree",
         opened({otherRequest(frame(0x40, 0x1000)), otherRequest(frame(0x40, 0x1018, 1)),
                 request(kReadY, 1), marker(kMarker1001), marker(kMarker1018Highest),
                 markerBefore(kReadY, kProbe2)})},
        // Expedited reads of the communication area the server answered are markers too.
        {"AnsweredObjectOfTheCommunicationAreaIsAMarker",
         opened({inProgress(2), request(kReadHeartbeat, 2), deliver(kHeartbeat), inProgress(3),
                 request(kReadY, 3), deliver(kValueY), request(kReadY, 4), marker(kMarker1000),
                 marker(kMarker1018), marker(kMarker1001), marker(kMarker1018Highest),
                 markerBefore(kReadY, kReadHeartbeat)})},
        // A frame nothing pending asked for shows that the ledger missed a request: unknown
        // answers may come, of any object, until a probe handed over after it has been answered.
        {"UnexplainedFrameMakesUnknownAnswersOwed",
         opened({answer(kOtherValueX), markerBefore(kReadX, kProbe2), marker(kProbe2),
                 inProgress(2), request(kReadX, 2), answer(kValueX), answer(kProbe2Aborted),
                 deliver(kOtherValueX)})},
        // An answer of the pool that nothing pending fits is unexplained too, and its object is
        // no marker from then on.
        {"UnexplainedAnswerOfThePoolIsNoMarkerAgain",
         opened({answer(kErrorRegister), marker(kProbe2), answer(kProbe2Aborted),
                 request(kReadY, 1), markerBefore(kReadY, kMarker1000),
                 markerBefore(kReadY, kMarker1018), markerBefore(kReadY, kMarker1018Highest),
                 markerBefore(kReadY, kMarker1000)})},
        // Closing the adapter keeps what is pending, and what is asked while it is closed is not
        // heard: a probe first.
        {"CloseKeepsWhatIsPendingAndOwesUnknownAnswers",
         opened({request(kWriteX, 1), closed(), markerBefore(kWriteX, kProbe2), marker(kProbe2),
                 inProgress(2), request(kWriteX, 2), answer(kConfirmX), answer(kProbe2Aborted),
                 deliver(kAbortX)})},
        // Servers are told apart by adapter as well as node id.
        {"SameNodeOnAnotherAdapterIsAnotherServer",
         opened({inProgress(1), request(kWriteX, 1), noMarker(kWriteX, 1),
                 answer(kConfirmX, Verdict::Drop, 1), deliver(kConfirmX)},
                {0, 1})},
    }),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A server with more entries pending than the ledger keeps has the oldest given up: its answer
// may still come, as an unknown one.
TEST(LedgerOfPendingEntries, GivesUpTheOldestAsUnknown) {
    AnswerLedger ledger;
    const AnswerLedger::Server server = kServers[0];
    run(ledger, opened({}));
    for (size_t i = 0; i < AnswerLedger::kPendingKept; ++i) ledger.noteRequest(server, kReadY, 1);
    EXPECT_FALSE(ledger.markerBefore(server, kWriteX));
    ledger.noteRequest(server, kReadY, 1);
    const std::optional<ExpectedAnswer> marker = ledger.markerBefore(server, kWriteX);
    ASSERT_TRUE(marker);
    EXPECT_EQ(kProbe2.subIndex(), marker->subIndex());
}

// A given-up probe's abort may still come: it is an unknown answer, and settles nothing.
TEST(LedgerOfPendingEntries, GivenUpProbesAnswerIsAnUnknownOne) {
    AnswerLedger ledger(2);
    run(ledger, {marker(kProbe1), request(kReadY, 1), request(kReadY, 1), marker(kProbe2),
                 answer(kProbe1Aborted), markerBefore(kReadX, {Step::UploadInitiate, 0x1000, 3}),
                 answer(kProbe2Aborted), noMarker(kReadX)});
}

// Another client's answer that comes while unknown answers are owed settles nothing.
TEST(LedgerOfPendingEntries, OtherClientsAnswerSettlesNothingWhileUnknownAnswersAreOwed) {
    AnswerLedger ledger(2);
    run(ledger, opened({request(kWriteX, 1), otherRequest(kOtherReadsY),
                        otherRequest(frame(0x40, 0x2000)), answer(kValueY), inProgress(2),
                        request(kWriteX, 2), answer(kConfirmX), markerBefore(kWriteX, kProbe2)}));
}

// With every object of the pool and every probe named by pending entries, the one whose oldest
// naming entry is the latest: its first answer settles the most.
TEST(LedgerOfMarkers, WithEveryObjectNamedTheLatestOldestIsAsked) {
    AnswerLedger ledger;
    run(ledger, opened({request(kReadY, 1)}));
    const AnswerLedger::Server server = kServers[0];
    for (int sub = 1; sub <= 255; ++sub)
        ledger.noteMarker(server, {Step::UploadInitiate, 0x1000, uint8_t(sub)});
    for (const ExpectedAnswer& m : {kMarker1000, kMarker1018, kMarker1018Highest, kMarker1001})
        ledger.noteMarker(server, m);
    run(ledger, {markerBefore(kReadY, kMarker1001)});
}

}  // namespace
}  // namespace revadida
