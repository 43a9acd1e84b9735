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
const ExpectedAnswer kMarkerOfNoObject{Step::UploadInitiate, 0x1000, 1};

Frame frame(uint8_t command, uint16_t index, uint8_t subIndex = 0, uint8_t value = 0) {
    return {command, uint8_t(index), uint8_t(index >> 8), subIndex, value, 0, 0, 0};
}
const Frame kConfirmX = frame(0x60, kX);      // download response
const Frame kValueX = frame(0x4F, kX, 0, 1);  // expedited upload responses
const Frame kOtherValueX = frame(0x4F, kX, 0, 2);
const Frame kValueXOtherSize = frame(0x4B, kX, 0, 1);
const Frame kValueY = frame(0x4F, kY);
const Frame kAbortX = frame(0x80, kX);          // abort naming the object
const Frame kAbortNothing = frame(0x80, 0);     // abort naming no object
const Frame kDeviceType = frame(0x43, 0x1000);  // the markers' answers
const Frame kVendor = frame(0x43, 0x1018, 1);
const Frame kErrorRegister = frame(0x4F, 0x1001);
const Frame kHeartbeat = frame(0x4B, 0x1017);
const Frame kUploadSegment0 = frame(0x00, 0x0201);  // segment, toggle 0 (its bytes are data)
// Another client's requests on the server's channel.
const Frame kOtherReadsX = frame(0x40, kX);
const Frame kOtherReads1000 = frame(0x40, 0x1000);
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
Action marker(const ExpectedAnswer& expected) { return {Op::Marker, expected}; }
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

struct Case {
    std::string name;
    std::vector<Action> actions;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Ledger : public ::testing::TestWithParam<Case> {};

TEST_P(Ledger, PairsAnswersAndAsksForMarkers) {
    AnswerLedger ledger;
    int step = 0;
    for (const Action& a : GetParam().actions) {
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

INSTANTIATE_TEST_SUITE_P(
    Actions, Ledger,
    ::testing::ValuesIn(std::vector<Case>{
        // Nothing in the way: the calls go alone, and the answer only the request fits is its.
        {"CallsOfOtherObjectsGoAlone",
         {noMarker(kWriteX), inProgress(1), request(kWriteX, 1), deliver(kConfirmX),
          noMarker(kReadY), noMarker(kReadX)}},
        // A frame that two pending requests fit may be either's: it settles only the older, and
        // the next frame fitting only the newer is its answer.
        {"FrameTwoRequestsFitSettlesTheOlder",
         {request(kWriteX, 1), inProgress(2), request(kReadX, 2), otherRequest(kOtherReadsY),
          answer(kAbortX), answer(kValueY), deliver(kValueX)}},
        // The same request again with the first one pending: a marker first; its answer settles
        // what was on the bus before it, and a frame fitting the request before it cannot be
        // the request's.
        {"MarkerAnswerSettlesWhatWasBeforeIt",
         {request(kWriteX, 1), markerBefore(kWriteX, kMarker1000), marker(kMarker1000),
          inProgress(2), request(kWriteX, 2), answer(kDeviceType), deliver(kConfirmX)}},
        {"FrameBeforeTheMarkersAnswerCannotBeTheRequests",
         {request(kWriteX, 1), marker(kMarker1018), inProgress(2), request(kWriteX, 2),
          answer(kAbortX), answer(kVendor), deliver(kConfirmX)}},
        // A frame like the one right before it (a copy, a repeat, the answer to a copy of the
        // request) answers nothing, also for a request sent in between.
        {"FrameLikeTheOneBeforeItAnswersNothing",
         {inProgress(2), request(kReadX, 2), deliver(kValueX), inProgress(3), request(kReadX, 3),
          otherRequest(kOtherReadsY), answer(kValueX), answer(kValueXOtherSize), answer(kAbortX),
          answer(kValueY), deliver(kOtherValueX)}},
        {"AbortRightBehindASegmentAnswersNothing",
         {inProgress(3), request({Step::UploadSegment, kX, 0, 0}, 3), deliver(kUploadSegment0),
          request({Step::UploadSegment, kX, 0, 1}, 3), answer(kAbortX)}},
        // The server's last frame like the next request's answer: a marker first, so that the
        // answer does not come right behind it.
        {"LikeLastFrameAsksForAMarker",
         {inProgress(2), request(kReadX, 2), deliver(kValueX), noMarker(kWriteX),
          markerBefore(kReadX, kMarker1000)}},
        // Another client's request of the same object may be on the bus before or behind one
        // handed over before it came: no answer fitting both can be told for either.
        {"OtherClientsRequestAfterTheHandOverMakesTheAnswerUncertain",
         {otherRequest(kOtherReadsY), inProgress(2), request(kReadX, 2), otherRequest(kOtherReadsX),
          answer(kValueX), answer(kValueY), answer(kOtherValueX)}},
        // Once an answer shows that the other client's request was answered, a frame only the
        // request fits is its answer.
        {"LaterAnswerOfTheOtherClientSettlesItsEarlierRequest",
         {inProgress(2), request(kReadX, 2), otherRequest(kOtherReadsX), otherRequest(kOtherReadsY),
          answer(kValueX), answer(kValueY), deliver(kOtherValueX)}},
        // One that came before the hand-over is before it on the bus: its answer comes first.
        {"OtherClientsRequestBeforeTheHandOverComesFirst",
         {otherRequest(kOtherReadsX), markerBefore(kReadX, kMarker1000), marker(kMarker1000),
          inProgress(2), request(kReadX, 2), answer(kValueX), answer(kDeviceType),
          deliver(kOtherValueX)}},
        {"OtherClientsAbortAsksForNothing",
         {otherRequest(kOtherAborts), noMarker(kReadX), inProgress(2), request(kReadX, 2),
          deliver(kValueX)}},
        // Markers go in turn and never name the call's object; an object another client asks for
        // comes after the others, and never while unknown answers may come.
        {"MarkersInTurnObjectsOthersUseLast",
         {otherRequest(kOtherReads1000), answer(kDeviceType), inProgress(2), request(kReadX, 2),
          deliver(kValueX), markerBefore(kReadX, kMarker1018), markerBefore(kReadX, kMarker1001),
          markerBefore(kReadX, kMarker1018Highest), markerBefore(kReadX, kMarker1018),
          answer(kErrorRegister), markerBefore(kMarker1018, kMarker1018Highest)}},
        // Nor the object of the server's last frame: a copy or a repeat of it would stand for
        // the marker's answer.
        {"MarkerNeverNamesTheLastFramesObject",
         {inProgress(2), request(kMarker1000, 2), deliver(kDeviceType), request(kReadX, 3),
          markerBefore(kReadX, kMarker1018)}},
        {"ObjectOthersAskForIsAMarkerOnlyWhenNothingElseIs",
         {otherRequest(kOtherReads1000), answer(kDeviceType), inProgress(2), request(kReadY, 2),
          deliver(kValueY), request(kReadX, 3), marker(kMarker1018), marker(kMarker1001),
          marker(kMarker1018Highest), markerBefore(kReadX, kMarker1000), answer(kConfirmX),
          markerBefore(kReadX, kMarker1018Highest)}},
        // With every marker object named by pending entries, the one whose oldest such entry is
        // the latest: its first answer settles the most.
        {"WithEveryMarkerObjectNamedTheLatestOldestIsAsked",
         {request(kReadY, 1), marker(kMarker1018), marker(kMarker1000), marker(kMarker1001),
          marker(kMarker1018Highest), markerBefore(kReadY, kMarker1018Highest)}},
        // Expedited reads of the communication area the server answered are markers too.
        {"AnsweredObjectOfTheCommunicationAreaIsAMarker",
         {inProgress(2), request(kReadHeartbeat, 2), deliver(kHeartbeat), inProgress(3),
          request(kReadY, 3), deliver(kValueY), request(kReadY, 4), marker(kMarker1000),
          marker(kMarker1018), marker(kMarker1001), marker(kMarker1018Highest),
          markerBefore(kReadY, kReadHeartbeat)}},
        // A frame nothing pending asked for shows that the ledger missed a request: unknown
        // answers may come, and a frame fitting the request may be one, until a marker handed
        // over after it has been answered.
        {"UnexplainedFrameMakesUnknownAnswersOwed",
         {answer(kOtherValueX), markerBefore(kReadX, kMarker1000), marker(kMarker1000),
          inProgress(2), request(kReadX, 2), answer(kValueX), answer(kDeviceType),
          deliver(kOtherValueX)}},
        // With every marker object another client's, a sub-index no device has: its answer (an
        // abort) is the only frame that can fit it, and settles the unknown answers.
        {"UnknownAnswersAmidOthersSettledByAMarkerOfNoObject",
         {otherRequest(kOtherReads1000), otherRequest(frame(0x40, 0x1018, 1)),
          otherRequest(frame(0x40, 0x1001)), otherRequest(frame(0x40, 0x1018)), answer(kDeviceType),
          answer(kVendor), answer(kErrorRegister), answer(frame(0x4F, 0x1018)),
          answer(kOtherValueX), markerBefore(kWriteX, kMarkerOfNoObject), marker(kMarkerOfNoObject),
          inProgress(2), request(kWriteX, 2), answer(kConfirmX), answer(frame(0x80, 0x1000, 1)),
          deliver(kAbortX)}},
        // Unknown answers are never those of a marker object nobody else asks for.
        {"UnknownAnswersAreNotThoseOfPrivateMarkerObjects",
         {answer(kConfirmX), inProgress(1), request(kMarker1018, 1), deliver(kVendor)}},
        // Closing the adapter keeps what is pending: its answer may come after the next open.
        {"CloseKeepsWhatIsPending",
         {request(kWriteX, 1), closed(), markerBefore(kWriteX, kMarker1000), marker(kMarker1000),
          inProgress(2), request(kWriteX, 2), answer(kConfirmX), answer(kDeviceType),
          deliver(kAbortX)}},
        // Servers are told apart by adapter as well as node id.
        {"SameNodeOnAnotherAdapterIsAnotherServer",
         {inProgress(1), request(kWriteX, 1), noMarker(kWriteX, 1),
          answer(kConfirmX, Verdict::Drop, 1), deliver(kConfirmX)}},
    }),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A server with more entries pending than the ledger keeps has the oldest given up: its answer
// may still come, as an unknown one.
TEST(LedgerOfPendingEntries, GivesUpTheOldestAsUnknown) {
    AnswerLedger ledger;
    const AnswerLedger::Server server = kServers[0];
    for (size_t i = 0; i < AnswerLedger::kPendingKept; ++i) ledger.noteRequest(server, kReadY, 1);
    EXPECT_FALSE(ledger.markerBefore(server, kWriteX));
    ledger.noteRequest(server, kReadY, 1);
    EXPECT_TRUE(ledger.markerBefore(server, kWriteX));
}

}  // namespace
}  // namespace revadida
