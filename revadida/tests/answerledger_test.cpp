// The SDO client's ledger of each server's requests and answers: which request a frame answers,
// what a frame settles, when a call asks for a marker first and which marker it asks for, and how
// a server answers probes.
#include "answerledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace revadida {
namespace {

using Step = ExpectedAnswer::Step;
using Verdict = AnswerLedger::Verdict;
using Frame = AnswerLedger::Frame;
using ProbeService = AnswerLedger::ProbeService;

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
// Probes of the library noted as such: sub-index 0 of indices of the reserved range.
const ExpectedAnswer kProbe1{Step::UploadInitiate, 0xC001, 0};
const ExpectedAnswer kProbe2{Step::UploadInitiate, 0xC002, 0};
// Stand for the probes and the marker of the pool that markersBefore() chose last (the probes'
// objects are random, and so is the pool's turn of a second ledger): expected of a marker, the
// marker noted, or the object of an answer.
const ExpectedAnswer kTheProbe{Step::UploadInitiate, 0xFFFF, 0xFF};
const ExpectedAnswer kThePairedProbe{Step::UploadInitiate, 0xFFFF, 0xFE};
const ExpectedAnswer kThePoolMarker{Step::UploadInitiate, 0xFFFE, 0xFF};
// A seed whose ledgers begin the pool's turn at its first object (their first draw a multiple of
// every size the pool has here), so that the cases can name the markers of the pool in turn.
constexpr uint64_t kSeed = 798;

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
const Frame kProbe1Aborted = frame(0x80, 0xC001);
const Frame kProbe2Aborted = frame(0x80, 0xC002);
const Frame kAbortNamingNothing = frame(0x80, 0);
const Frame kTheProbeAborted = frame(0x80, kTheProbe.index(), kTheProbe.subIndex());
const Frame kThePairedProbeAborted =
    frame(0x80, kThePairedProbe.index(), kThePairedProbe.subIndex());
const Frame kThePoolMarkersAnswer = frame(0x43, kThePoolMarker.index(), kThePoolMarker.subIndex());
const Frame kUploadSegment0 = frame(0x00, 0x0201);  // segment, toggle 0 (its bytes are data)
// Another client's requests on the server's channel.
const Frame kOtherReadsX = frame(0x40, kX);
const Frame kOtherWritesX = frame(0x2F, kX, 0, 1);
const Frame kOtherReadsY = frame(0x40, kY);
const Frame kOtherAborts = frame(0x80, kX);

enum class Op {
    Request,        // a request of transfer went out
    Marker,         // a marker went out
    NoteProbes,     // the pair of probes markersBefore() drew went out
    AbortProbes,    // their aborts came, one right behind the other; expect both dropped
    OtherRequest,   // another client's request (data) was heard
    InProgress,     // transfer is the one in progress (0: none)
    Answer,         // a frame came; expect verdict
    MarkersBefore,  // the markers to go before first: expect expected (none: no marker)
    Closed,         // the adapter of the server was closed
};

struct Action {
    Op op;
    ExpectedAnswer expected{};
    uint64_t transfer = 0;
    Frame data{};
    Verdict verdict = Verdict::Drop;
    std::vector<ExpectedAnswer> markers = {};  // MarkersBefore: the markers expected, in order
    int server = 0;                            // which of kServers
    ExpectedAnswer first = kReadY;             // the first request markers are chosen for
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
Action noteProbes() { return {Op::NoteProbes}; }
Action abortProbes() { return {Op::AbortProbes}; }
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
// The markers markersBefore() chooses before first: expected, in order (the stand-ins for any
// probe or marker of the pool).
Action markersBefore(const ExpectedAnswer& first, const std::vector<ExpectedAnswer>& expected,
                     int server = 0) {
    Action a{Op::MarkersBefore};
    a.markers = expected;
    a.first = first;
    a.server = server;
    return a;
}
Action markerBefore(const ExpectedAnswer& first, const ExpectedAnswer& expected, int server = 0) {
    return markersBefore(first, {expected}, server);
}
// No marker before first.
Action noMarker(const ExpectedAnswer& first, int server = 0) {
    return markersBefore(first, {}, server);
}
// The markers before first while unknown answers are owed: a pair of probes, and pool behind them
// (none: nothing).
Action probesBefore(const ExpectedAnswer& first,
                    const std::optional<ExpectedAnswer>& pool = std::nullopt) {
    std::vector<ExpectedAnswer> expected{kTheProbe, kThePairedProbe};
    if (pool) expected.push_back(*pool);
    return markersBefore(first, expected);
}
Action closed() { return {Op::Closed}; }

// What nobody asked before the adapter opened was not heard: the first call to a server has two
// probes go first, and their aborts one behind the other settle the unknown answers.
std::vector<Action> opened(const std::vector<Action>& then, const std::vector<int>& servers = {0}) {
    std::vector<Action> actions;
    for (const int s : servers) {
        actions.push_back(markersBefore(kReadY, {kTheProbe, kThePairedProbe}, s));
        for (Action a : {noteProbes(), abortProbes()}) {
            a.server = s;
            actions.push_back(a);
        }
    }
    actions.insert(actions.end(), then.begin(), then.end());
    return actions;
}

struct Case {
    std::string name;
    std::vector<Action> actions;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

bool isSame(const ExpectedAnswer& a, const ExpectedAnswer& b) {
    return a.index() == b.index() && a.subIndex() == b.subIndex();
}

bool isMandatory(const ExpectedAnswer& e) {
    const ExpectedAnswer mandatory[] = {kMarker1000, kMarker1018, kMarker1001, kMarker1018Highest};
    return std::any_of(std::begin(mandatory), std::end(mandatory),
                       [&](const ExpectedAnswer& m) { return isSame(m, e); });
}

// Runs actions on ledger; the probes and the marker of the pool markersBefore() chose last stand
// for kTheProbe, kThePairedProbe and kThePoolMarker.
void run(AnswerLedger& ledger, const std::vector<Action>& actions) {
    const ExpectedAnswer standIns[] = {kTheProbe, kThePairedProbe, kThePoolMarker};
    std::array<ExpectedAnswer, std::size(standIns)> chosen = {kTheProbe, kThePairedProbe,
                                                              kThePoolMarker};
    const auto standIn = [&](const ExpectedAnswer& e) {
        return size_t(std::find_if(std::begin(standIns), std::end(standIns),
                                   [&](const ExpectedAnswer& s) { return isSame(s, e); }) -
                      std::begin(standIns));
    };
    const auto resolve = [&](const ExpectedAnswer& e) {
        const size_t k = standIn(e);
        return k < chosen.size() ? chosen[k] : e;
    };
    const auto take = [&](const AnswerLedger::Server& server, Frame data, Verdict verdict) {
        const ExpectedAnswer named =
            resolve({Step::UploadInitiate, sdoIndex(data.data()), data[3]});
        data[1] = uint8_t(named.index());
        data[2] = uint8_t(named.index() >> 8);
        data[3] = named.subIndex();
        EXPECT_EQ(verdict, ledger.takeAnswer(server, data.data()));
    };
    int step = 0;
    for (const Action& a : actions) {
        const AnswerLedger::Server& server = kServers[a.server];
        SCOPED_TRACE("action " + std::to_string(step++));
        switch (a.op) {
            case Op::Request:
                ledger.noteRequest(server, a.expected, a.transfer);
                break;
            case Op::Marker:
                ledger.noteMarker(server, resolve(a.expected));
                break;
            case Op::NoteProbes:
                ledger.noteMarker(server, resolve(kTheProbe));
                ledger.noteMarker(server, resolve(kThePairedProbe));
                break;
            case Op::AbortProbes:
                take(server, kTheProbeAborted, Verdict::Drop);
                take(server, kThePairedProbeAborted, Verdict::Drop);
                break;
            case Op::OtherRequest:
                ledger.noteOtherRequest(server, a.data.data(), uint8_t(a.data.size()));
                break;
            case Op::InProgress:
                ledger.setInProgress(a.transfer);
                break;
            case Op::Answer:
                take(server, a.data, a.verdict);
                break;
            case Op::MarkersBefore: {
                const AnswerLedger::Markers got = ledger.markersBefore(server, a.first);
                ASSERT_EQ(a.markers.size(), got.size()) << (got.empty() ? 0 : got[0].index());
                for (size_t i = 0; i < got.size(); ++i) {
                    const ExpectedAnswer& want = a.markers[i];
                    EXPECT_EQ(want.step(), got[i].step());
                    const size_t k = standIn(want);
                    if (k < chosen.size()) {
                        const bool fits = isSame(want, kThePoolMarker)
                                              ? isMandatory(got[i])
                                              : AnswerLedger::isProbeObject(got[i].index());
                        EXPECT_TRUE(fits) << std::hex << got[i].index();
                        chosen[k] = got[i];
                        continue;
                    }
                    EXPECT_EQ(want.index(), got[i].index()) << std::hex << got[i].index();
                    EXPECT_EQ(want.subIndex(), got[i].subIndex());
                }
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
    AnswerLedger ledger(kSeed);
    run(ledger, GetParam().actions);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Ledger,
    ::testing::ValuesIn(std::vector<Case>{
        // Before the probes' answers a frame of any object may answer a request made before the
        // open; a marker of the pool could have one for its answer as well.
        {"OpenedOwingUnknownAnswers",
         {probesBefore(kMarker1018), noteProbes(), inProgress(1), request(kMarker1018, 1),
          answer(kVendor), abortProbes(), deliver(kVendor)}},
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
        // request: an answer of the same kind of the same object) answers nothing, also for a
        // request sent in between.
        {"FrameLikeTheOneBeforeItAnswersNothing",
         opened({inProgress(2), request(kReadX, 2), deliver(kValueX), inProgress(3),
                 request(kReadX, 3), otherRequest(kOtherReadsY), answer(kValueX),
                 answer(kValueXOtherSize), answer(kValueY), deliver(kOtherValueX)})},
        {"AbortRightBehindASegmentAnswersNothing",
         opened({inProgress(3), request(kReadX, 3), deliver(frame(0x41, kX, 0, 20)),
                 request({Step::UploadSegment, kX, 0, 0}, 3), deliver(kUploadSegment0),
                 request({Step::UploadSegment, kX, 0, 1}, 3), answer(kAbortX)})},
        // A confirmation, an upload answer and an abort of one object are never alike: a write
        // and a read back of it go without markers, and a refusal right after a read of the
        // object ends the write at once; the call of the object right after the refusal has a
        // marker go first (a copy could repeat the abort).
        {"AnswersOfOneObjectOfOtherKindsAreNotAlike",
         opened({inProgress(2), request(kWriteX, 2), deliver(kConfirmX), noMarker(kReadX),
                 inProgress(3), request(kReadX, 3), deliver(kValueX), noMarker(kWriteX),
                 inProgress(4), request(kWriteX, 4), deliver(kAbortX),
                 markerBefore(kReadX, kMarker1000), markerBefore(kWriteX, kMarker1018)})},
        // The same read again: its answer would be like the last frame.
        {"AnswerLikeTheLastFrameAsksForAMarker",
         opened({inProgress(2), request(kReadX, 2), deliver(kValueX), noMarker(kReadY),
                 markerBefore(kReadX, kMarker1000), marker(kMarker1000), inProgress(3),
                 request(kReadX, 3), answer(kDeviceType), deliver(kOtherValueX)})},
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
        // Nor the call's own object, when it is the only one of the pool left: a probe.
        {"MarkerNeverNamesTheCallsObject",
         opened({otherRequest(frame(0x40, 0x1000)), otherRequest(frame(0x40, 0x1018, 1)),
                 otherRequest(frame(0x40, 0x1001)), otherRequest(frame(0x40, 0x1018)),
                 inProgress(2), request(kReadHeartbeat, 2), deliver(kHeartbeat),
                 markerBefore(kReadHeartbeat, kTheProbe)})},
        // A frame of the call's object before its marker's answer was on the bus before the call:
        // it is taken for nothing, and the call takes the one behind the marker's answer.
        {"AnswerBeforeItsMarkersIsTakenForNothing",
         opened({request(kReadX, 1), inProgress(2), marker(kMarker1000), request(kReadX, 2),
                 otherRequest(kOtherReadsY), answer(kValueX), answer(kValueY), answer(kOtherValueX),
                 answer(kDeviceType), deliver(kValueX)})},
        // Nor one a pending entry names (a marker whose answer did not come).
        {"MarkerNeverAnObjectPendingEntriesName",
         opened({request(kReadY, 1), marker(kMarker1000), markerBefore(kReadY, kMarker1018)})},
        // With every object of the pool named or another client's, a probe.
        {"ProbeWhenNoObjectOfThePoolIsFree",
         opened({otherRequest(frame(0x40, 0x1000)), otherRequest(frame(0x40, 0x1018, 1)),
                 request(kReadY, 1), marker(kMarker1001), marker(kMarker1018Highest),
                 markerBefore(kReadY, kTheProbe)})},
        // Expedited reads of the communication area the server answered are markers too.
        {"AnsweredObjectOfTheCommunicationAreaIsAMarker",
         opened({inProgress(2), request(kReadHeartbeat, 2), deliver(kHeartbeat), inProgress(3),
                 request(kReadY, 3), deliver(kValueY), request(kReadY, 4), marker(kMarker1000),
                 marker(kMarker1018), marker(kMarker1001), marker(kMarker1018Highest),
                 markerBefore(kReadY, kReadHeartbeat)})},
        // A frame nothing pending asked for shows that the ledger missed a request: unknown
        // answers may come, of any object, until a pair of probes handed over after it has been
        // answered.
        {"UnexplainedFrameMakesUnknownAnswersOwed",
         opened({answer(kOtherValueX), probesBefore(kReadX), noteProbes(), inProgress(2),
                 request(kReadX, 2), answer(kValueX), abortProbes(), deliver(kOtherValueX)})},
        // An answer of the pool that nothing pending fits is unexplained too, and its object is
        // no marker from then on.
        {"UnexplainedAnswerOfThePoolIsNoMarkerAgain",
         opened({answer(kErrorRegister), marker(kProbe1), marker(kProbe2), answer(kProbe1Aborted),
                 answer(kProbe2Aborted), request(kReadY, 1), markerBefore(kReadY, kMarker1000),
                 markerBefore(kReadY, kMarker1018), markerBefore(kReadY, kMarker1018Highest),
                 markerBefore(kReadY, kMarker1000)})},
        // Closing the adapter keeps what is pending, and what is asked while it is closed is not
        // heard: probes first.
        {"CloseKeepsWhatIsPendingAndOwesUnknownAnswers",
         opened({request(kWriteX, 1), closed(), probesBefore(kWriteX), noteProbes(), inProgress(2),
                 request(kWriteX, 2), answer(kConfirmX), abortProbes(), deliver(kAbortX)})},
        // While unknown answers are owed, one probe's abort alone settles nothing (another copy
        // of the library the library did not hear may have drawn its index), nor two out of
        // their order.
        {"OneProbesAbortAloneSettlesNothingWhileUnknownAnswersAreOwed",
         opened({closed(), marker(kProbe1), marker(kProbe2), inProgress(2), request(kWriteX, 2),
                 answer(kProbe2Aborted), answer(kConfirmX), answer(kProbe1Aborted),
                 answer(kAbortX)})},
        // A server may name another sub-index of a probe's index in its abort: the abort is the
        // probe's answer all the same (no other client asks for that index), and a pair of them
        // settles what the server owes.
        {"ProbesAbortNamingAnotherSubIndexAnswersIt",
         opened({closed(), marker(kProbe1), marker(kProbe2), inProgress(2), request(kWriteX, 2),
                 answer(frame(0x80, 0xC001, 1)), answer(frame(0x80, 0xC002, 1)),
                 deliver(kConfirmX)})},
        // Another copy of the library, heard asking for its probe: the abort of it is the answer
        // of its request, and settles what was before it; unheard (while the adapter was closed),
        // the abort of its probe is an unknown answer, and only the library's own probes' aborts
        // settle what the server owes. A probe index both copies drew is the library's alone no
        // more while the other copy's request of it is pending.
        {"AnotherCopysProbeSettlesItsOwnRequestOnly",
         opened({otherRequest(frame(0x40, 0xC123)), inProgress(1), request(kWriteX, 1),
                 answer(frame(0x80, 0xC123)), deliver(kConfirmX), noMarker(kReadX)})},
        {"UnheardProbeOfAnotherCopyIsAnUnknownAnswer",
         opened({closed(), probesBefore(kWriteX), noteProbes(), inProgress(2), request(kWriteX, 2),
                 answer(frame(0x80, 0xC123)), answer(kAbortX), abortProbes(), deliver(kAbortX)})},
        {"ProbeAnotherCopyAsksForTooIsNotTheLibrarysAlone",
         opened({closed(), marker(kProbe1), marker(kProbe2), otherRequest(frame(0x40, 0xC001)),
                 inProgress(2), request(kWriteX, 2), answer(kProbe1Aborted), answer(kProbe2Aborted),
                 answer(kConfirmX), probesBefore(kWriteX)})},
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
    AnswerLedger ledger(kSeed);
    const AnswerLedger::Server server = kServers[0];
    run(ledger, opened({}));
    for (size_t i = 0; i < AnswerLedger::kPendingKept; ++i) ledger.noteRequest(server, kReadY, 1);
    EXPECT_TRUE(ledger.markersBefore(server, kWriteX).empty());
    ledger.noteRequest(server, kReadY, 1);
    const AnswerLedger::Markers markers = ledger.markersBefore(server, kWriteX);
    ASSERT_EQ(2u, markers.size());
    EXPECT_TRUE(AnswerLedger::isProbeObject(markers[0].index()));
    EXPECT_TRUE(AnswerLedger::isProbeObject(markers[1].index()));
}

// A given-up probe's abort may still come: it is an unknown answer, and settles nothing.
TEST(LedgerOfPendingEntries, GivenUpProbesAnswerIsAnUnknownOne) {
    AnswerLedger ledger(kSeed, 3);
    run(ledger, opened({closed(), marker(kProbe1), marker(kProbe2), request(kReadY, 1),
                        request(kReadY, 1), request(kReadY, 1), answer(kProbe1Aborted),
                        answer(kProbe2Aborted), probesBefore(kReadX)}));
}

// Another client's answer that comes while unknown answers are owed settles nothing.
TEST(LedgerOfPendingEntries, OtherClientsAnswerSettlesNothingWhileUnknownAnswersAreOwed) {
    AnswerLedger ledger(kSeed, 2);
    run(ledger, opened({request(kWriteX, 1), otherRequest(kOtherReadsY),
                        otherRequest(frame(0x40, 0x2000)), answer(kValueY), inProgress(2),
                        request(kWriteX, 2), answer(kConfirmX), probesBefore(kWriteX)}));
}

// A server that leaves probes unanswered (or names another index in its aborts): answers of
// later requests overtake the probes, none is ever answered as asked, and the user is told so;
// the calls go on with probes, and fail while unknown answers may be owed (another copy of the
// library opened before may have made the very requests whose answers these look like).
TEST(LedgerOfProbes, ProbesOvertakenTellTheUser) {
    AnswerLedger ledger(kSeed);
    const AnswerLedger::Server server = kServers[0];
    run(ledger,
        {probesBefore(kReadY), noteProbes(), inProgress(1), request(kReadY, 1), answer(kValueY),
         probesBefore(kReadX), noteProbes(), inProgress(2), request(kReadX, 2)});
    EXPECT_EQ(ProbeService::AsAsked, ledger.probeService(server));
    run(ledger, {answer(kValueX), probesBefore(kReadY)});
    EXPECT_EQ(ProbeService::LeftUnanswered, ledger.probeService(server));
}

// Served without probes, a marker of the pool goes behind the probes while unknown answers may be
// owed; its answer settles them, and the call takes its own.
TEST(LedgerOfProbes, PoolMarkerOfAServerServedWithoutProbesSettlesWhatItOwes) {
    AnswerLedger ledger(kSeed);
    run(ledger, {probesBefore(kReadY), noteProbes(), inProgress(1), request(kReadY, 1),
                 answer(kAbortNamingNothing), answer(kAbortNamingNothing), answer(kValueY),
                 probesBefore(kReadX, kMarker1000), noteProbes(), marker(kMarker1000),
                 inProgress(2), request(kReadX, 2), answer(kAbortNamingNothing),
                 answer(kAbortNamingNothing), answer(kDeviceType), deliver(kValueX)});
    EXPECT_EQ(ProbeService::WithoutProbes, ledger.probeService(kServers[0]));
}

// An abort naming 0000:00 for a probe: a server whose aborts name no object is served without
// probes at once.
TEST(LedgerOfProbes, AbortNamingNoObjectServesTheServerWithoutProbes) {
    AnswerLedger ledger(kSeed);
    run(ledger, {marker(kProbe1), inProgress(1), request(kReadY, 1), answer(kAbortNamingNothing)});
    EXPECT_EQ(ProbeService::WithoutProbes, ledger.probeService(kServers[0]));
}

// Another copy's probes count against the library's only while pending: with every index of the
// range asked for by the other copy and answered, the library draws its probes from it again.
TEST(LedgerOfProbes, AnotherCopysAnsweredProbesAreProbesAgain) {
    AnswerLedger ledger(kSeed, AnswerLedger::kPendingKept, 3);
    std::vector<Action> actions;
    for (const uint16_t index : {0xC000, 0xC001, 0xC002})
        for (const Action& a : {otherRequest(frame(0x40, index)), answer(frame(0x80, index))})
            actions.push_back(a);
    actions.push_back(closed());
    actions.push_back(probesBefore(kReadY));
    run(ledger, opened(actions));
}

// A server that has answered one probe as asked is never served without probes: probes of it
// passed over were lost.
TEST(LedgerOfProbes, ProbeAnsweredOnceKeepsTheProbes) {
    AnswerLedger ledger(kSeed);
    run(ledger, opened({closed(), probesBefore(kReadY), noteProbes(), inProgress(1),
                        request(kReadY, 1), answer(kValueY), probesBefore(kReadX), noteProbes(),
                        inProgress(2), request(kReadX, 2), answer(kValueX), probesBefore(kReadY)}));
    EXPECT_EQ(ProbeService::AsAsked, ledger.probeService(kServers[0]));
}

// With every object of the pool named by pending entries of a server served without probes, the
// one whose oldest naming entry is the latest: its first answer settles the most.
TEST(LedgerOfMarkers, WithEveryObjectNamedTheLatestOldestIsAsked) {
    AnswerLedger ledger(kSeed);
    run(ledger, {marker(kProbe1), inProgress(1), request(kReadY, 1), answer(kAbortNamingNothing),
                 marker(kMarker1000), answer(kDeviceType)});
    ASSERT_EQ(ProbeService::WithoutProbes, ledger.probeService(kServers[0]));
    run(ledger,
        {request(kReadY, 2), marker(kMarker1000), marker(kMarker1018), marker(kMarker1018Highest),
         marker(kMarker1001), markerBefore(kReadY, kMarker1001)});
}

}  // namespace
}  // namespace revadida
