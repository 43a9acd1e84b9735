// The SDO client's ledger of each server's requests and answers: which request a frame answers,
// when a call needs a marker before its request or behind it, which marker it asks for, and what
// a marker's answer settles.
#include "answerledger.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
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

Frame frame(uint8_t command, uint16_t index, uint8_t subIndex = 0, uint8_t value = 0) {
    return {command, uint8_t(index), uint8_t(index >> 8), subIndex, value, 0, 0, 0};
}
const Frame kConfirmX = frame(0x60, kX);      // download response
const Frame kValueX = frame(0x4F, kX, 0, 1);  // expedited upload responses
const Frame kOtherValueX = frame(0x4F, kX, 0, 2);
const Frame kValueY = frame(0x4F, kY);
const Frame kAbortX = frame(0x80, kX);          // abort naming the object
const Frame kAbortNothing = frame(0x80, 0);     // abort naming no object
const Frame kDeviceType = frame(0x43, 0x1000);  // the marker's answers
const Frame kVendor = frame(0x43, 0x1018, 1);
const Frame kUploadSegment0 = frame(0x00, 0x0201);  // segment, toggle 0 (its bytes are data)
const Frame kUploadSegment1 = frame(0x10, 0x0201);  // segment, toggle 1

enum class Op {
    Request,      // a request of transfer went out
    Marker,       // the marker went out (confirming: behind the transfer's first request)
    InProgress,   // transfer is the one in progress (0: none)
    Answer,       // a frame came; expect verdict
    MarkerFirst,  // is a marker to go before the first request expected? expect yes
    Wait,         // the time moves on by transfer milliseconds
    Confirm,      // is the next first request to be confirmed? expect yes
    NextMarker,   // the marker to ask for: expect expected
    Confirmed,    // the frame the stack takes for the last Confirmed verdict: expect data
    Closed,       // the adapter of the server was closed
};

struct Action {
    Op op;
    ExpectedAnswer expected{};
    uint64_t transfer = 0;
    Frame data{};
    Verdict verdict = Verdict::Unasked;
    bool yes = false;
    int server = 0;                 // which of kServers
    ExpectedAnswer first = kReadY;  // the first request a marker is chosen for
};

Action request(const ExpectedAnswer& expected, uint64_t transfer, int server = 0) {
    Action a{Op::Request, expected, transfer};
    a.server = server;
    return a;
}
Action marker(const ExpectedAnswer& expected, bool confirming) {
    Action a{Op::Marker, expected};
    a.yes = confirming;
    return a;
}
Action inProgress(uint64_t transfer) { return {Op::InProgress, {}, transfer}; }
Action answer(const Frame& data, Verdict verdict, int server = 0) {
    Action a{Op::Answer};
    a.data = data;
    a.verdict = verdict;
    a.server = server;
    return a;
}
Action markerFirst(const ExpectedAnswer& expected, bool yes, int server = 0) {
    Action a{Op::MarkerFirst, expected};
    a.yes = yes;
    a.server = server;
    return a;
}
// Beyond the time within which a copy of the last frame may still come.
Action waitBeyondCopyReach() { return {Op::Wait, {}, uint64_t(AnswerLedger::kCopyReach.count())}; }
Action confirms(bool yes) {
    Action a{Op::Confirm};
    a.yes = yes;
    return a;
}
Action nextMarker(const ExpectedAnswer& expected, const ExpectedAnswer& first = kReadY) {
    Action a{Op::NextMarker, expected};
    a.first = first;
    return a;
}
Action confirmed(const Frame& data) {
    Action a{Op::Confirmed};
    a.data = data;
    return a;
}
Action closed() { return {Op::Closed}; }

bool same(const ExpectedAnswer& a, const ExpectedAnswer& b) {
    return a.step() == b.step() && a.index() == b.index() && a.subIndex() == b.subIndex();
}

struct Case {
    std::string name;
    std::vector<Action> actions;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Exchanges showing that the server sends no repeats: each answers a request that the frame
// before it did not fit, with nothing unasked in between (the first has no frame before it).
std::vector<Action> quietExchanges() {
    std::vector<Action> all;
    for (int i = 0; i <= AnswerLedger::kConfirmedExchanges; ++i) {
        const uint64_t transfer = 100 + uint64_t(i);
        const bool even = i % 2 == 0;
        all.insert(all.end(), {inProgress(transfer), request(even ? kReadX : kReadY, transfer),
                               answer(even ? kValueX : kValueY, Verdict::Deliver)});
    }
    all.push_back(waitBeyondCopyReach());
    return all;
}
Case after(std::vector<Action> first, Case c) {
    first.insert(first.end(), c.actions.begin(), c.actions.end());
    c.actions = first;
    return c;
}

class Ledger : public ::testing::TestWithParam<Case> {};

TEST_P(Ledger, PairsAnswersAndAsksForMarkers) {
    AnswerLedger ledger;
    AnswerLedger::TimePoint now{};
    int step = 0;
    for (const Action& a : GetParam().actions) {
        const AnswerLedger::Server& server = kServers[a.server];
        SCOPED_TRACE("action " + std::to_string(step++));
        switch (a.op) {
            case Op::Request:
                ledger.noteRequest(server, a.expected, a.transfer);
                break;
            case Op::Marker:
                ledger.noteMarker(server, a.expected, a.yes);
                break;
            case Op::InProgress:
                ledger.setInProgress(a.transfer);
                break;
            case Op::Answer:
                EXPECT_EQ(a.verdict, ledger.takeAnswer(server, a.data.data(), now));
                break;
            case Op::MarkerFirst:
                EXPECT_EQ(a.yes, ledger.wantsMarkerFirst(server, a.expected, now));
                break;
            case Op::Wait:
                now += std::chrono::milliseconds(a.transfer);
                break;
            case Op::Confirm:
                EXPECT_EQ(a.yes, ledger.wantsConfirmation(server));
                break;
            case Op::NextMarker: {
                const ExpectedAnswer chosen = ledger.nextMarker(server, a.first);
                EXPECT_TRUE(same(a.expected, chosen))
                    << std::hex << chosen.index() << ":" << int(chosen.subIndex());
                break;
            }
            case Op::Confirmed:
                EXPECT_EQ(a.data, ledger.confirmed());
                break;
            case Op::Closed:
                ledger.adapterClosed(server.first);
                break;
        }
    }
}

// The exchanges a marker confirms after a frame nothing asked for, each answered once.
std::vector<Action> cleanConfirmedExchanges(uint64_t firstTransfer) {
    std::vector<Action> all;
    for (int i = 0; i < AnswerLedger::kConfirmedExchanges; ++i) {
        const uint64_t transfer = firstTransfer + uint64_t(i);
        const bool even = i % 2 == 0;
        all.insert(all.end(), {inProgress(transfer), request(kReadX, transfer),
                               marker(even ? kMarker1000 : kMarker1018, true),
                               answer(even ? kValueX : kOtherValueX, Verdict::Held),
                               answer(even ? kDeviceType : kVendor, Verdict::Confirmed)});
    }
    return all;
}

std::vector<Case> cases() {
    std::vector<Case> all = {
        Case{"NeverAskedServerNeedsNoMarker",
             {markerFirst(kWriteX, false), confirms(false), nextMarker(kMarker1000)}},
        // Of the frames from the server, the transfer in progress gets only one that fits its
        // step: its kind of answer naming its object, or an abort naming its object.
        Case{"TransferInProgressTakesOnlyWhatFitsItsStep",
             {inProgress(2), request(kReadX, 2), answer(kConfirmX, Verdict::Unasked),
              answer(kValueY, Verdict::Unasked), answer(kAbortNothing, Verdict::Unasked),
              answer(kValueX, Verdict::Deliver), answer(kOtherValueX, Verdict::Unasked)}},
        Case{
            "SegmentAnswersMustCarryTheExpectedToggle",
            {inProgress(3), request({Step::UploadSegment, kX, 0, 1}, 3),
             answer(kUploadSegment0, Verdict::Unasked), answer(kUploadSegment1, Verdict::Deliver)}},
        // A server answers in order: once a later request is answered, an earlier one will not
        // be any more, and the same request needs no marker.
        Case{"LaterAnswerSettlesEarlierRequests",
             {request(kWriteX, 1), markerFirst(kWriteX, true), markerFirst(kReadX, false),
              inProgress(2), request(kReadY, 2), answer(kValueY, Verdict::Deliver),
              markerFirst(kWriteX, false), answer(kConfirmX, Verdict::Unasked)}},
        // An owed answer is its own request's however late it comes, also while a transfer of
        // the same object is in progress: the older request takes a frame that fits both.
        Case{"FrameFittingTwoRequestsGoesToTheOlder",
             {request(kWriteX, 1), inProgress(2), request(kReadX, 2),
              answer(kAbortX, Verdict::Owed), answer(kValueX, Verdict::Deliver)}},
        // The same request again with the first one still owed: a marker first. Its answer
        // settles the owed request (its answer was lost, or comes no more); the markers' own
        // answers never reach a transfer.
        Case{"MarkerAnswerSettlesTheOwedRequest",
             {request(kWriteX, 1), markerFirst(kWriteX, true), nextMarker(kMarker1000, kWriteX),
              inProgress(2), marker(kMarker1000, false), request(kWriteX, 2),
              answer(kDeviceType, Verdict::Owed), answer(kConfirmX, Verdict::Deliver)}},
        // The request goes right behind its marker: a frame fitting it before the marker's
        // answer was on the bus before the marker (the owed request's answer, a copy of it, or
        // another master's), and only a frame after that answer is its own.
        Case{"OnlyAFrameAfterTheMarkersAnswerAnswersTheRequestBehindIt",
             {request(kWriteX, 1), inProgress(2), marker(kMarker1000, false), request(kWriteX, 2),
              answer(kConfirmX, Verdict::Owed), answer(kConfirmX, Verdict::Unasked),
              answer(kAbortX, Verdict::Unasked), answer(kDeviceType, Verdict::Owed),
              answer(kConfirmX, Verdict::Deliver)}},
        // A copy of the last answer that reaches the library after the next request went comes
        // before the answer of the marker that went first, and answers nothing.
        Case{"CopyComesBeforeTheMarkersAnswer",
             {inProgress(1), request(kWriteX, 1), answer(kConfirmX, Verdict::Deliver),
              inProgress(2), nextMarker(kMarker1000, kWriteX), marker(kMarker1000, false),
              request(kWriteX, 2), answer(kConfirmX, Verdict::Unasked),
              answer(kDeviceType, Verdict::Owed), answer(kAbortX, Verdict::Deliver)}},
        // A marker names an object that no owed request names, asked in turn.
        Case{"MarkersAreAskedInTurnAndNeverForAnObjectOwed",
             {nextMarker(kMarker1000), nextMarker(kMarker1018),
              request({Step::UploadInitiate, 0x1001, 0}, 1),
              nextMarker({Step::UploadInitiate, 0x1018, 0}), nextMarker(kMarker1000)}},
        // Nor the object the server's last frame names: a joint that repeats its previous answer
        // before each new one would have that repeat taken for the marker's answer.
        Case{"MarkerNeverNamesTheLastFramesObject",
             {inProgress(1), request(kMarker1000, 1), answer(kDeviceType, Verdict::Deliver),
              inProgress(2), nextMarker({Step::UploadInitiate, 0x1001, 0}, kMarker1018),
              request(kMarker1018, 2), answer(kVendor, Verdict::Deliver),
              nextMarker({Step::UploadInitiate, 0x1018, 0}), nextMarker(kMarker1000),
              nextMarker({Step::UploadInitiate, 0x1001, 0})}},
        // Another master reads the device type: its answer comes unasked, and 0x1000 is asked
        // after the others, until a close here.
        Case{"MarkerObjectReadByAnotherMasterIsAskedLast",
             {answer(kDeviceType, Verdict::Unasked), answer(kValueY, Verdict::Unasked),
              nextMarker(kMarker1018), nextMarker({Step::UploadInitiate, 0x1001, 0}),
              nextMarker({Step::UploadInitiate, 0x1018, 0}), nextMarker(kMarker1018), closed(),
              nextMarker({Step::UploadInitiate, 0x1001, 0}),
              nextMarker({Step::UploadInitiate, 0x1018, 0}), nextMarker(kMarker1000)}},
        // With every marker object named, the one whose oldest owed request is the latest.
        Case{"WithAllNamedTheLatestOldestIsAsked",
             {marker(kMarker1000, false), marker(kMarker1018, false),
              marker({Step::UploadInitiate, 0x1001, 0}, false),
              marker({Step::UploadInitiate, 0x1018, 0}, false),
              nextMarker({Step::UploadInitiate, 0x1018, 0})}},
        // A copy: a frame just like the one before it, with no request in between. The server
        // sends frames nothing asked for, so the next first request is confirmed by a marker.
        Case{"CopyIsAFrameNothingAskedFor",
             {inProgress(1), request(kWriteX, 1), answer(kConfirmX, Verdict::Deliver),
              confirms(false), answer(kConfirmX, Verdict::Unasked), confirms(true), inProgress(2),
              request(kReadX, 2), answer(kValueX, Verdict::Deliver)}},
        // Behind a marker the request's answer is the last frame fitting it before the marker's
        // answer: a repeat of the previous answer first, or another master's, is passed over.
        Case{"ConfirmedAnswerIsTheLastBeforeTheMarkers",
             {answer(kValueY, Verdict::Unasked), confirms(true), inProgress(4), request(kWriteX, 4),
              marker(kMarker1000, true), answer(kConfirmX, Verdict::Held),
              answer(kAbortX, Verdict::Held), answer(kAbortX, Verdict::Unasked),
              answer(kDeviceType, Verdict::Confirmed), confirmed(kAbortX),
              answer(kDeviceType, Verdict::Unasked)}},
        Case{"MarkerAnswerWithNothingBeforeItMeansTheAnswerWasLost",
             {answer(kValueY, Verdict::Unasked), inProgress(5), request(kReadX, 5),
              marker(kMarker1000, true), answer(kDeviceType, Verdict::Lost),
              markerFirst(kReadX, false), answer(kValueX, Verdict::Unasked)}},
        // Where another master reads the marker's object, its answer may come before the
        // request's: with nothing held it settles nothing, and the next answer of the object
        // confirms what came meanwhile.
        Case{"AnswerOfAnObjectAnotherMasterReadsConfirmsOnlyAHeldFrame",
             {answer(kDeviceType, Verdict::Unasked), inProgress(5), request(kReadX, 5),
              marker(kMarker1000, true), answer(kDeviceType, Verdict::Unasked),
              answer(kValueX, Verdict::Held), answer(kDeviceType, Verdict::Confirmed),
              confirmed(kValueX)}},
        // A transfer that ended before its marker's answer came: what comes for it is dropped.
        Case{"ConfirmationOfATransferNoLongerInProgressIsDropped",
             {answer(kValueY, Verdict::Unasked), inProgress(6), request(kReadX, 6),
              marker(kMarker1000, true), inProgress(0), answer(kValueX, Verdict::Held),
              answer(kDeviceType, Verdict::Owed), markerFirst(kReadX, false)}},
        // Closing the adapter forgets what its servers sent unasked, not what they owe.
        Case{"CloseForgetsUnaskedFramesNotOwedAnswers",
             {request(kWriteX, 1), answer(kValueY, Verdict::Unasked), confirms(true), closed(),
              confirms(false), markerFirst(kWriteX, true), answer(kConfirmX, Verdict::Owed)}},
        // Servers are told apart by adapter as well as node id.
        Case{"SameNodeOnAnotherAdapterIsAnotherServer",
             {request(kWriteX, 1), markerFirst(kWriteX, false, 1),
              answer(kConfirmX, Verdict::Unasked, 1), answer(kConfirmX, Verdict::Owed)}},
    };
    // The server's last frame fits the next request: until the server is known to send no
    // repeats, a marker goes first, and a frame just like the last one answers nothing.
    all.push_back({"UntilTheServerIsKnownQuietAMarkerGoesBeforeALikeRequest",
                   {inProgress(1), request(kWriteX, 1), answer(kConfirmX, Verdict::Deliver),
                    waitBeyondCopyReach(), markerFirst(kWriteX, true), markerFirst(kReadX, false),
                    inProgress(2), request(kWriteX, 2), answer(kConfirmX, Verdict::Unasked)}});
    // Once it is, a marker goes first only while a copy of the last frame may still reach the
    // library; after a frame nothing asked for, a repeat may come at any time again.
    all.push_back(after(
        quietExchanges(),
        {"AQuietServerIsAskedForAMarkerOnlyWithinACopysReach",
         {inProgress(1), request(kWriteX, 1), answer(kConfirmX, Verdict::Deliver),
          markerFirst(kWriteX, true), markerFirst(kReadX, false), markerFirst(kWriteX, false, 1),
          waitBeyondCopyReach(), markerFirst(kWriteX, false), inProgress(2), request(kWriteX, 2),
          answer(kConfirmX, Verdict::Deliver), answer(kValueY, Verdict::Unasked), inProgress(3),
          request(kWriteX, 3), answer(kAbortX, Verdict::Deliver), waitBeyondCopyReach(),
          markerFirst(kWriteX, true), markerFirst(kReadY, false)}}));
    // After a frame nothing asked for, a marker confirms the next exchanges, until that many in a
    // row went cleanly; a second frame before a marker's answer starts the count again.
    Case wearsOff{"ConfirmationEndsAfterCleanExchanges",
                  {answer(kValueY, Verdict::Unasked), inProgress(9), request(kReadX, 9),
                   marker(kMarker1018, true), answer(kValueX, Verdict::Held),
                   answer(kOtherValueX, Verdict::Held), answer(kVendor, Verdict::Confirmed),
                   confirmed(kOtherValueX)}};
    const std::vector<Action> clean = cleanConfirmedExchanges(10);
    wearsOff.actions.insert(wearsOff.actions.end(), clean.begin(), clean.end() - 5);
    wearsOff.actions.push_back(confirms(true));
    wearsOff.actions.insert(wearsOff.actions.end(), clean.end() - 5, clean.end());
    wearsOff.actions.push_back(confirms(false));
    all.push_back(wearsOff);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Actions, Ledger, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// A server that owes more than the ledger keeps has lost the oldest: its answer comes no more.
TEST(LedgerOfOwedRequests, KeepsTheLatestOnes) {
    AnswerLedger ledger;
    const AnswerLedger::Server server = kServers[0];
    ledger.noteRequest(server, kWriteX, 1);
    for (size_t i = 0; i < AnswerLedger::kOwedKept - 1; ++i) ledger.noteRequest(server, kReadY, 2);
    const AnswerLedger::TimePoint now{};
    EXPECT_TRUE(ledger.wantsMarkerFirst(server, kWriteX, now));
    ledger.noteRequest(server, kReadY, 2);
    EXPECT_FALSE(ledger.wantsMarkerFirst(server, kWriteX, now));
    EXPECT_TRUE(ledger.wantsMarkerFirst(server, kReadY, now));
}

}  // namespace
}  // namespace revadida
