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
// The order in which the library hands requests over and receives frames is not the bus order:
// a copy of an answer, right behind it on the bus and so before the next request there, can
// reach the library after it handed that request over. Where an owed request's answer, or a copy
// or a repeat of the server's last frame, could be taken for a new request's answer, the client
// sends a marker right before the request: an upload of an object that neither the request, an
// owed request nor the server's last frame names, whose answer names itself and comes after every
// frame the server sent before the marker; a frame fitting the request that comes before the
// marker's answer is not its answer. Where the server lately sent frames nothing asked for (copies
// of its answers, repeats, another master's answers), a marker also follows the first request of a
// transfer at once, and of the frames that fit the request before the marker's answer, the last
// is its answer.
//
// Used by the SDO client (mastersdoclient.cpp, sdoexchange.h): requests from the thread that runs
// the transfer (or the receive thread, for the segments it sends), answers from the receive
// threads. Every call is made inside the stack critical section; the ledger has no lock of its
// own. Time decides only whether to ask for a marker, never which frame answers which request.
#pragma once

#include <array>
#include <chrono>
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
    using TimePoint = std::chrono::steady_clock::time_point;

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
        Unasked,    // it fits no request still owed, or only one behind a marker that has not
                    // answered yet: dropped, and the server counts as sending frames nothing
                    // asked for
    };

    // Exchanges that a marker confirms after the server last sent a frame nothing asked for.
    static constexpr int kConfirmedExchanges = 16;
    // Requests kept owed per server, at the most: beyond that the oldest counts as lost.
    static constexpr size_t kOwedKept = 1024;
    // How long after a frame a copy of it may still reach the library: on the bus a copy comes
    // right behind its original, a few frame times at most, and it reaches the library through
    // the same adapter and receive thread; the reach leaves room for both to be held up.
    static constexpr std::chrono::milliseconds kCopyReach{8};

    // The transfer whose requests are noted with this number is in progress (0: none).
    void setInProgress(uint64_t transfer) { inProgress_ = transfer; }

    // A request of transfer, asking for expected, may have reached server (handed to the
    // adapter, or a hand-over that may have moved).
    void noteRequest(const Server& server, const ExpectedAnswer& expected, uint64_t transfer);
    // A marker request (an upload that nextMarker() chose) may have reached server. confirming:
    // it follows the first request of the transfer in progress at once, and confirms its answer.
    void noteMarker(const Server& server, const ExpectedAnswer& marker, bool confirming);

    // Whether a marker is to go before first, the initiate request of a new transfer, handed
    // over at now: the answer to a request that server still owes could be taken for its answer
    // (same kind, same object), or the server's last frame fits it and a copy of that frame may
    // still reach the library (within kCopyReach of it) or a repeat of it may still come (the
    // server lately sent frames nothing asked for).
    bool wantsMarkerFirst(const Server& server, const ExpectedAnswer& first, TimePoint now) const;
    // Whether an owed request names the object of marker (the property test's account).
    bool owesObject(const Server& server, const ExpectedAnswer& marker) const;
    // Whether the first request of a transfer to server is to be confirmed by a marker behind it:
    // the server sent a frame nothing asked for within its last kConfirmedExchanges confirmed
    // exchanges.
    bool wantsConfirmation(const Server& server) const;
    // The marker to ask server for now, for a transfer whose first request is first: an upload
    // of an object every device has, one that first does not name, no owed request names and the
    // server's last frame does not name (a copy or a repeat of that frame may still come), and
    // whose answer another master does not read; or, when there is none, the one named by the
    // latest oldest request.
    ExpectedAnswer nextMarker(const Server& server, const ExpectedAnswer& first);

    // A frame (8 data bytes) came from server's SDO answer identifier; the library received it
    // at at.
    Verdict takeAnswer(const Server& server, const uint8_t* data, TimePoint at);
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
        // Its answer, coming with no frame nothing asked for before it, shows that the server
        // does not repeat its answers: the server had sent a frame before, and that frame did not
        // fit this request.
        bool proves = false;
        uint64_t unaskedBefore = 0;  // the server's count of frames nothing asked for, then
        bool held = false;           // a frame fitting it came before its marker's answer
        bool crowded = false;        // and another one after that
        Frame candidate{};           // the last such frame
    };
    struct ServerState {
        std::deque<Request> owed;  // oldest first
        int confirmations = 0;     // exchanges still to confirm by a marker
        uint64_t unasked = 0;      // frames nothing asked for, ever
        // Answers in a row that showed the server does not repeat its answers (up to
        // kConfirmedExchanges); until there are that many, a repeat of its last frame may come.
        int quietExchanges = 0;
        // Marker objects whose answers came unasked: another master reads them, so they are
        // asked last, and an answer of theirs confirms only a request that has a frame held (a
        // bit for each marker object).
        unsigned readByOthers = 0;
        // The frame it sent last, when the library received it, and whether a request went to
        // it since.
        Frame lastFrame{};
        TimePoint lastFrameAt{};
        bool framed = false;
        bool askedSince = false;
        size_t markerTurn = 0;  // the marker object to try first: the one after the last asked
    };

    static void note(ServerState& state, Request request);
    // A frame nothing asked for came from the server.
    static void unaskedFrame(ServerState& state);
    // What data is, before it counts as the server's last frame.
    Verdict judge(ServerState& state, const uint8_t* data);
    // Settles the requests of state up to and including the one at last, whose answer came.
    static void settle(ServerState& state, const std::deque<Request>::iterator& last);
    // The answer of the marker at found, the request before it awaiting it.
    Verdict confirm(ServerState& state, const std::deque<Request>::iterator& found);

    static bool owesLike(const ServerState& state, const ExpectedAnswer& first);

    // Every server ever asked keeps its entry, also across a close of its adapter: its answers
    // may still come after the adapter was opened again.
    std::map<Server, ServerState> servers_;
    uint64_t inProgress_ = 0;
    Frame confirmed_{};
};

}  // namespace revadida
