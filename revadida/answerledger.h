// answerledger.h - what the SDO client knows of each server's answers: how many of its requests
// may have reached the server without an answer yet, and whether its answers still pair with the
// requests (docs/sdo-timeouts.md).
//
// An expedited or segmented SDO answer carries no transfer number: the client can pair answers
// with requests only by counting them. A server answers every request with exactly one frame (or
// none, when a frame is lost), so while the count holds, every answer belongs to the oldest
// request still unanswered. The count no longer holds once the server has answered more often
// than it was asked, or once an unanswered request's margin has passed (its answer may have been
// lost, or may still come): the server is then out of step, and nothing it sends pairs with a
// request until it has been quiet for a margin.
//
// Used by the SDO client (mastersdoclient.cpp): requests from the thread that runs the transfer
// (or the receive thread, for the segments it sends), answers from the receive threads. Every
// call is made inside the stack critical section; the ledger has no lock of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>

namespace revadida {

class AnswerLedger {
public:
    using Clock = std::chrono::steady_clock;
    using Server = std::pair<uint8_t, uint8_t>;  // device index of the adapter, node id

    // A request may have reached server at the moment at (handed to the adapter, or a hand-over
    // that failed: the frame may still have gone out): its answer is due within margin.
    void noteRequest(const Server& server, Clock::time_point at, Clock::duration margin);

    // A frame came from server's SDO answer identifier at the moment at. true: it is the answer
    // to the oldest request that server has not answered. false: the server answered more often
    // than it was asked, or is out of step; the frame pairs with no request and is dropped, and
    // the server stays out of step until it has been quiet for the margin of its latest request.
    bool takeAnswer(const Server& server, Clock::time_point at);

    // Whether a request may go to server at now: it owes no answer and is in step. false:
    // changeAt is when that changes unless the server sends something first (the margin of an
    // unanswered request ends, or the quiet time of a server out of step).
    bool mayAsk(const Server& server, Clock::time_point now, Clock::time_point& changeAt);

    // true while server is out of step: an answer taken from it since the last request cannot
    // be told for that request's own.
    bool outOfStep(const Server& server) const;

    // The adapter devIndex was closed: nothing is heard through it any more, so what its servers
    // still owed can no longer be counted. An adapter opened again starts with every server
    // owing nothing and in step.
    void forgetAdapter(uint8_t devIndex);

private:
    struct Count {
        uint32_t unanswered = 0;       // requests that may have reached it, without an answer yet
        Clock::duration margin{};      // the margin of its latest request
        Clock::time_point answerBy;    // the end of that margin
        bool outOfStep = false;        // its answers no longer pair with the requests
        Clock::time_point quietUntil;  // out of step: nothing goes to it before then
    };
    // Every server ever asked or heard keeps its entry: a surplus answer long after the last
    // request still finds that request's margin.
    std::map<Server, Count> servers_;
};

}  // namespace revadida
