// The SDO client's count of one server's requests and answers, on a simulated clock: when a
// request may go to the server, which frames pair with a request, and how long a server that
// fell out of step is left alone.
#include "answerledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace revadida {
namespace {

using std::chrono::milliseconds;
using Clock = AnswerLedger::Clock;

constexpr milliseconds kMargin{90};
// The same node on two adapters: two servers.
const AnswerLedger::Server kServers[] = {{0, 1}, {1, 1}};

enum class Op {
    Request,    // a request may have reached the server (margin kMargin)
    Answer,     // a frame from the server; expect: it pairs with a request
    Ask,        // may a request go? expect; when not, until tells when that changes
    OutOfStep,  // expect: an answer taken now cannot be told for the last request's own
    Close,      // the server's adapter was closed
};

struct Step {
    Op op;
    int atMs;
    bool expect = false;
    int untilMs = -1;
    int server = 0;  // which of kServers
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

class Ledger : public ::testing::TestWithParam<Case> {};

TEST_P(Ledger, PairsAnswersAndHoldsServersOutOfStep) {
    AnswerLedger ledger;
    const Clock::time_point origin{};
    for (const Step& step : GetParam().steps) {
        const Clock::time_point at = origin + milliseconds(step.atMs);
        const AnswerLedger::Server& server = kServers[step.server];
        SCOPED_TRACE("step at " + std::to_string(step.atMs) + " ms");
        switch (step.op) {
            case Op::Request:
                ledger.noteRequest(server, at, kMargin);
                break;
            case Op::Answer:
                EXPECT_EQ(step.expect, ledger.takeAnswer(server, at));
                break;
            case Op::Ask: {
                Clock::time_point changeAt{};
                EXPECT_EQ(step.expect, ledger.mayAsk(server, at, changeAt));
                if (!step.expect) {
                    EXPECT_EQ(origin + milliseconds(step.untilMs), changeAt);
                }
                break;
            }
            case Op::OutOfStep:
                EXPECT_EQ(step.expect, ledger.outOfStep(server));
                break;
            case Op::Close:
                ledger.forgetAdapter(server.first);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Ledger,
    ::testing::Values(
        Case{"NeverAskedServerMayBeAsked", {{Op::Ask, 0, true}}},
        Case{"AnswerInTimeFreesTheServer",
             {{Op::Request, 0},
              {Op::Ask, 30, false, 90},
              {Op::Answer, 50, true},
              {Op::Ask, 50, true}}},
        // Its answer may have been lost or may come later still: a further margin of quiet.
        Case{"NoAnswerWithinTheMarginHoldsTheServerAFurtherMargin",
             {{Op::Request, 0},
              {Op::Ask, 89, false, 90},
              {Op::OutOfStep, 89, false},
              {Op::Ask, 90, false, 180},
              {Op::OutOfStep, 90, true},
              {Op::Ask, 179, false, 180},
              {Op::Ask, 180, true},
              {Op::Request, 180},
              {Op::Answer, 200, true}}},
        // The answer comes during that quiet time: it pairs with nothing, and the quiet time
        // starts again from it.
        Case{"LateAnswerDuringTheQuietTimeStartsItAgain",
             {{Op::Request, 0},
              {Op::Ask, 95, false, 180},
              {Op::Answer, 110, false},
              {Op::Ask, 180, false, 200},
              {Op::Ask, 200, true}}},
        // Nobody asked again before the late answer came: it still pairs with its request.
        Case{"AnswerPastTheMarginBeforeTheNextAskPairs",
             {{Op::Request, 0}, {Op::Answer, 120, true}, {Op::Ask, 125, true}}},
        // One answer more than asked: out of step until quiet for the latest request's margin.
        Case{"SurplusAnswerPutsTheServerOutOfStep",
             {{Op::Request, 0},
              {Op::Answer, 20, true},
              {Op::Ask, 21, true},
              {Op::Request, 22},
              {Op::Answer, 30, true},
              {Op::OutOfStep, 31, false},
              {Op::Answer, 40, false},
              {Op::OutOfStep, 41, true},
              {Op::Ask, 41, false, 130},
              {Op::Answer, 100, false},
              {Op::Ask, 129, false, 190},
              {Op::Ask, 190, true},
              {Op::OutOfStep, 190, false},
              {Op::Request, 190},
              {Op::Answer, 250, true}}},
        // A hand-over that failed still counts as a request: one margin, then a further one.
        Case{"EveryRequestIsOwedOneAnswer",
             {{Op::Request, 0},
              {Op::Answer, 10, true},
              {Op::Request, 20},
              {Op::Request, 25},
              {Op::Answer, 30, true},
              {Op::Ask, 31, false, 115},
              {Op::Answer, 40, true},
              {Op::Ask, 41, true}}},
        // A closed adapter hears nothing more: opened again, it owes nothing and is in step, and
        // the same node on another adapter keeps its count.
        Case{"ClosingTheAdapterForgetsWhatItsServersOwed",
             {{Op::Request, 0},
              {Op::Request, 5, false, -1, 1},
              {Op::Close, 20},
              {Op::Ask, 21, true},
              {Op::Ask, 21, false, 95, 1}}},
        // Servers are told apart by adapter as well as node id.
        Case{"SameNodeOnAnotherAdapterIsAnotherServer",
             {{Op::Request, 0},
              {Op::Answer, 10, false, -1, 1},
              {Op::OutOfStep, 11, true, -1, 1},
              {Op::Ask, 11, false, 90},
              {Op::Answer, 20, true},
              {Op::Ask, 20, true}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace revadida
