// answerledger.h - what the SDO client knows of each server's answers: which of its requests may
// still be answered, which request a frame from it answers, and when a request may go to it
// (docs/sdo-timeouts.md).
//
// An expedited or segmented SDO answer carries no transfer number. A frame from a server is taken
// for the answer of a request only when it fits that request's step (expectedanswer.h), and of the
// requests it fits, the oldest one still owed gets it: a server answers its requests in the order
// they came, so once a request's answer came, nothing older of it can follow, and the older ones
// owe nothing more. A request owes its answer from the moment it may have reached the server
// until the answer comes or until twice its margin has passed (it lapses: the answer was lost, or
// comes so late that nothing can tell it from a later request's any more). Its margin is three
// times the time-out of the call that sent it, at least the time-out plus 20 ms, plus the time
// the server's latest answer took, so that a server seen late gets margins that cover its
// lateness until it answers in time again.
//
// Used by the SDO client (mastersdoclient.cpp): requests from the thread that runs the transfer
// (or the receive thread, for the segments it sends), answers from the receive threads. Every
// call is made inside the stack critical section; the ledger has no lock of its own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "expectedanswer.h"

namespace revadida {

class AnswerLedger {
public:
    using Clock = std::chrono::steady_clock;
    using Server = std::pair<uint8_t, uint8_t>;  // device index of the adapter, node id

    // What a frame from a server's answer identifier is.
    enum class Verdict {
        InProgress,  // the answer to the latest request of the transfer in progress
        Owed,        // the answer to an earlier request, or one not to be trusted: dropped
        Unasked,     // it fits no request the server may still answer: dropped
        Undecided,   // it fits the transfer in progress but may be another request's answer:
                     // that transfer cannot tell its answer for its own, and is no longer in
                     // progress
    };

    // The normal margin of a request sent by a call of timeoutMs.
    static Clock::duration normalMargin(uint32_t timeoutMs);

    // The transfer whose requests are noted with this number is in progress (0: none).
    void setInProgress(uint64_t transfer) { inProgress_ = transfer; }

    // A request of transfer, asking for expected, may have reached server at the moment at
    // (handed to the adapter, or a hand-over that may have moved). The call that sent it waits
    // timeoutMs for the answer.
    void noteRequest(const Server& server, const ExpectedAnswer& expected, Clock::time_point at,
                     uint32_t timeoutMs, uint64_t transfer);

    // A frame (8 data bytes) came from server's SDO answer identifier at the moment at.
    Verdict takeAnswer(const Server& server, const uint8_t* data, Clock::time_point at);

    // Whether a transfer whose first request asks for first may start at now: no earlier request
    // to server whose answer could be taken for that one's is still owed. false: changeAt is when
    // the last of those lapses unless its answer comes first.
    bool mayAsk(const Server& server, const ExpectedAnswer& first, Clock::time_point now,
                Clock::time_point& changeAt);

    // The adapter devIndex was closed: nothing was heard through it meanwhile, so what its
    // servers sent before (copies, frames nothing asked for) no longer tells anything about the
    // frames heard after it opens again. What they still owe stays owed.
    void adapterClosed(uint8_t devIndex);

    // The margin a request of a call of timeoutMs to server gets now.
    Clock::duration marginOf(const Server& server, uint32_t timeoutMs) const;

private:
    struct Request {
        ExpectedAnswer expected;
        Clock::time_point at;
        Clock::duration margin;     // with the server's answer time when it went out
        Clock::duration ownMargin;  // the normal margin of its call
        uint64_t transfer = 0;
        bool afterSameRequest = false;  // sent just after one its answer fits had been settled
        bool doubted = false;           // a frame came for it too early to be trusted
        Clock::duration doubtedAfter{};
    };
    struct Settled {
        ExpectedAnswer expected;
        Clock::time_point at;
    };
    struct ServerState {
        std::deque<Request> owed;      // oldest first
        std::vector<Settled> settled;  // requests lately answered or lapsed
        Clock::duration answerTime{};  // how long its latest trusted answer took
        // The latest frame it sent, whatever it answered; the latest answer taken, and the
        // request it answered.
        std::array<uint8_t, 8> lastFrame{};
        std::array<uint8_t, 8> lastAnswer{};
        ExpectedAnswer lastAnswered;
        bool framed = false;
        bool answered = false;
        // When it last sent a frame that turned out to answer no request.
        Clock::time_point unaskedAt;
        bool unasked = false;
    };

    // Drops the requests of state that have lapsed by now.
    static void lapse(ServerState& state, Clock::time_point now);
    static void settle(ServerState& state, const Request& request, Clock::time_point at);
    static void noteUnasked(ServerState& state, Clock::time_point at);
    // What data, a frame from the server of state, is (takeAnswer without keeping the frame).
    Verdict judge(ServerState& state, const uint8_t* data, Clock::time_point at);
    // Whether data, the first frame that fits request, may be another request's answer: one
    // that came late to a request settled just before, a copy of the frame the server sent
    // before, or another master's answer to the same request.
    static bool mayBeAnothers(const ServerState& state, const Request& request, const uint8_t* data,
                              Clock::time_point at);

    // Every server ever asked keeps its entry, also across a close of its adapter: its answers
    // may still come after the adapter was opened again.
    std::map<Server, ServerState> servers_;
    uint64_t inProgress_ = 0;
};

}  // namespace revadida
