// answerledger.h - what the SDO client knows of each server's answers: which of its requests may
// still be answered, which request a frame from it answers, and when a call must ask the server
// for a marker first (docs/sdo-timeouts.md).
//
// An expedited or segmented SDO answer carries no transfer number, and no span of time tells a
// lost answer from a late one. What does tell them apart is the server's order: it answers its
// requests one at a time, in the order they came. A frame from a server is taken for the answer
// of a request only when it fits that request's step (expectedanswer.h), and of the requests it
// fits, the oldest one still owed gets it; once a request's answer came, nothing older can
// follow, and the older requests owe nothing more. A request owes its answer from the moment it
// may have reached the server until that answer, or the answer of a later request, comes.
//
// Where an owed request's answer could be taken for a new request's, the client first asks the
// server for a marker: an upload of an object that no owed request names, whose answer names
// itself and settles every request before it. Where the server lately sent frames nothing asked
// for (copies of its answers, another master's answers), a marker follows the first request of a
// transfer at once, and of the frames that fit the request before the marker's answer, the last
// is its answer.
//
// Used by the SDO client (mastersdoclient.cpp, sdoexchange.h): requests from the thread that runs
// the transfer (or the receive thread, for the segments it sends), answers from the receive
// threads. Every call is made inside the stack critical section; the ledger has no lock of its
// own. It keeps no time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "expectedanswer.h"

namespace revadida {

class AnswerLedger {
public:
    using Server = std::pair<uint8_t, uint8_t>;  // device index of the adapter, node id
    using Frame = std::array<uint8_t, 8>;

    // What a frame from a server's answer identifier is.
    enum class Verdict {
        Deliver,    // the answer to the latest request of the transfer in progress: the stack
                    // takes it
        Confirmed,  // the answer to the marker behind that transfer's first request: the stack
                    // takes, in its place, the last frame that fitted the request before it
                    // (confirmed())
        Lost,       // the same marker's answer, with no frame fitting the request before it: the
                    // request's answer was lost, and the transfer ends
        Held,       // it fits a request whose marker has not answered yet: kept until it does
        Owed,       // the answer to an earlier request, or to a marker: dropped
        Unasked,    // it fits no request still owed: dropped, and the server counts as sending
                    // frames nothing asked for
    };

    // Exchanges that a marker confirms after the server last sent a frame nothing asked for.
    static constexpr int kConfirmedExchanges = 16;
    // Requests kept owed per server, at the most: beyond that the oldest counts as lost.
    static constexpr size_t kOwedKept = 1024;

    // The transfer whose requests are noted with this number is in progress (0: none).
    void setInProgress(uint64_t transfer) { inProgress_ = transfer; }

    // A request of transfer, asking for expected, may have reached server (handed to the
    // adapter, or a hand-over that may have moved).
    void noteRequest(const Server& server, const ExpectedAnswer& expected, uint64_t transfer);
    // A marker request (an upload that nextMarker() chose) may have reached server. confirming:
    // it follows the first request of the transfer in progress at once, and confirms its answer.
    void noteMarker(const Server& server, const ExpectedAnswer& marker, bool confirming);

    // Whether the answer to a request that server still owes could be taken for the answer to
    // first, the initiate request of a new transfer (same kind, same object).
    bool owesLike(const Server& server, const ExpectedAnswer& first) const;
    // Whether the first request of a transfer to server is to be confirmed by a marker behind it:
    // the server sent a frame nothing asked for within its last kConfirmedExchanges confirmed
    // exchanges.
    bool wantsConfirmation(const Server& server) const;
    // The marker to ask server for now: an upload of an object every device has, one that no
    // owed request names and whose answer the server did not lately send unasked (and not the
    // one asked last, whose copies may still come), or, when there is none, the one named by the
    // latest oldest request.
    ExpectedAnswer nextMarker(const Server& server);

    // A frame (8 data bytes) came from server's SDO answer identifier.
    Verdict takeAnswer(const Server& server, const uint8_t* data);
    // The frame the stack takes for the latest Confirmed verdict.
    const Frame& confirmed() const { return confirmed_; }

    // The adapter devIndex was closed: nothing was heard through it meanwhile, so what its
    // servers sent unasked before no longer tells anything about the frames heard after it opens
    // again. What they still owe stays owed.
    void adapterClosed(uint8_t devIndex);

private:
    struct Request {
        ExpectedAnswer expected;
        uint64_t transfer = 0;
        bool marker = false;
        bool confirming = false;    // a marker confirming the request before it
        bool awaitsMarker = false;  // the first request of a transfer, confirmed by its marker
        bool held = false;          // a frame fitting it came before its marker's answer
        bool crowded = false;       // and another one after that
        Frame candidate{};          // the last such frame
    };
    struct ServerState {
        std::deque<Request> owed;  // oldest first
        int confirmations = 0;     // exchanges still to confirm by a marker
        // Marker objects whose answers came unasked while the server sent such frames: another
        // master reads them, so they are asked last (a bit for each marker object).
        unsigned readByOthers = 0;
        // The frame it sent last, and whether a request went to it since.
        Frame lastFrame{};
        bool framed = false;
        bool askedSince = false;
        size_t markerTurn = 0;  // the marker object to try first: the one after the last asked
        int lastMarker = -1;    // the marker object asked last (-1: none)
    };

    static void note(ServerState& state, const Request& request);
    // What data is, before it counts as the server's last frame.
    Verdict judge(ServerState& state, const uint8_t* data);
    // Settles the requests of state up to and including the one at last.
    static void settle(ServerState& state, const std::deque<Request>::iterator& last);
    // The answer of the marker at found, the request before it awaiting it.
    Verdict confirm(ServerState& state, const std::deque<Request>::iterator& found);

    // Every server ever asked keeps its entry, also across a close of its adapter: its answers
    // may still come after the adapter was opened again.
    std::map<Server, ServerState> servers_;
    uint64_t inProgress_ = 0;
    Frame confirmed_{};
};

}  // namespace revadida
