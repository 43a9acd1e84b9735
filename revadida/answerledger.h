// answerledger.h - what the SDO client knows of each server's requests and answers: which
// requests may still be answered, which one a frame from the server answers, and when a call asks
// the server for a marker first (docs/sdo-timeouts.md).
//
// An expedited or segmented SDO answer carries no transfer number, and no span of time tells a
// lost answer from a late one. What does tell is the server's order: it answers the requests it
// heard one at a time, in the order they were on the bus. The ledger keeps, per server, every
// request whose answer may still come, in the order they were on the bus as far as the library
// can know it: its own requests in the order it handed them over, and another client's requests on
// the server's channel (heard on the bus) in the order they came. A request of the library handed
// over after another client's request came is behind it on the bus; one handed over before may be
// before it or behind it.
//
// A frame from the server answers a request only when that request is the one entry still
// pending that the frame fits (expectedanswer.h): then nothing else can have sent it. Whatever
// was certainly on the bus before the request it answers, or before the oldest of several it may
// answer, is answered or lost: it is settled. A frame right behind another that one request may
// have for both its answers (a copy, the server's repeat of its previous answer, the answer to a
// copy of a request) answers nothing. A read also takes an answer that only its own request and
// other clients' reads of its object heard after its hand-over can have: whichever it is, the
// server gave it after every frame the library had heard when the read began. That frame settles
// nothing.
//
// Unknown answers: a server may owe answers to requests the ledger does not hold, made while the
// library was not listening (before the adapter opened, while it was closed), shown by a frame
// that nothing pending explains, or given up when more were pending than the ledger keeps. They
// may be of any object; the one frame none of them can be is the answer to a probe (an upload of
// a sub-index no device has, that no other client asks for). Until a request certainly on the bus
// after all of them is settled, a frame an unknown answer may be answers nothing.
//
// Markers: where an earlier frame could stand in the way of a request's answer (an entry pending
// of the same kind and object, the server's last frame like an answer of the request, or unknown
// answers), the call asks first for an upload of an object whose answer can only be the marker's:
// no other client asks for it and no pending entry names it. Once nothing on the bus before it
// that its answer fits is pending, its answer settles everything on the bus before it.

// Used by the SDO client (mastersdoclient.cpp, sdoexchange.h): requests from the thread that runs
// the transfer (or the receive thread, for the segments it sends and the other clients' requests
// it hears), answers from the receive threads. Every call is made inside the stack critical
// section; the ledger has no lock of its own. Time decides nothing here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "expectedanswer.h"

namespace revadida {

class AnswerLedger {
public:
    using Server = std::pair<uint8_t, uint8_t>;  // device index of the adapter, node id
    using Frame = std::array<uint8_t, 8>;

    // What becomes of a frame from a server's answer identifier.
    enum class Verdict {
        Deliver,  // the answer to the latest request of the transfer in progress: the stack
                  // takes it
        Drop,     // anything else
    };

    // Entries kept pending per server, at the most: beyond that the oldest is given up, and the
    // server owes unknown answers.
    static constexpr size_t kPendingKept = 1024;

    explicit AnswerLedger(size_t pendingKept = kPendingKept)
        : pendingKept_(pendingKept > 0 ? pendingKept : 1) {}

    // The transfer whose requests are noted with this number is in progress (0: none).
    void setInProgress(uint64_t transfer) { inProgress_ = transfer; }

    // A request of transfer, asking for expected, may have reached server (handed to the
    // adapter, or a hand-over that may have moved).
    void noteRequest(const Server& server, const ExpectedAnswer& expected, uint64_t transfer);
    // A marker (an upload that markerBefore() chose) may have reached server.
    void noteMarker(const Server& server, const ExpectedAnswer& marker);
    // A request frame (len data bytes) that another client put on server's request identifier,
    // heard by the library on the bus.
    void noteOtherRequest(const Server& server, const uint8_t* data, uint8_t len);
    // A request frame for server that the library handed to its adapter besides the SDO client's
    // transfer (the raw exports): another client's for the pairing, on the bus in the order of the
    // library's own hand-overs.
    void noteRawRequest(const Server& server, const uint8_t* data, uint8_t len);

    // The marker to ask server for right before first, the initiate request of a new transfer:
    // none when nothing earlier could stand in the way of first's answer, or when no marker
    // object is fit now (the call goes without; it can then only fail, not take a wrong answer).
    std::optional<ExpectedAnswer> markerBefore(const Server& server, const ExpectedAnswer& first);

    // A frame (8 data bytes) came from server's SDO answer identifier.
    Verdict takeAnswer(const Server& server, const uint8_t* data);

    // The adapter devIndex was closed: until it is open again, nothing its servers are asked is
    // heard, so they owe unknown answers; their frames before it are no longer the ones right
    // before the next, and what they answered is no marker until they answer it again. What they
    // owe stays pending.
    void adapterClosed(uint8_t devIndex);

private:
    struct Object {
        uint16_t index = 0;
        uint8_t subIndex = 0;
        bool operator==(const Object& o) const {
            return index == o.index && subIndex == o.subIndex;
        }
        bool operator<(const Object& o) const {
            return index != o.index ? index < o.index : subIndex < o.subIndex;
        }
    };
    // Who asked: the transfer, a marker, or another client through the library's adapter (Raw):
    // these in the order handed over; or another client heard on the bus.
    enum class Source : uint8_t { Transfer, Marker, Raw, AnotherClient };
    struct Entry {
        ExpectedAnswer expected;
        Source source = Source::Transfer;
        uint64_t transfer = 0;
        uint64_t noted = 0;  // the ledger's count of notes when it was noted
    };
    struct ServerState {
        std::deque<Entry> pending;  // in the order noted
        // Unknown answers may come (from the first note on: nothing asked before the adapter
        // opened was heard). A probe's answer settles them once the entry it settles was noted
        // after unknownSince: the last open, close or unexplained frame, or the latest entry given
        // up (each given-up entry is older than every entry pending).
        bool owesUnknown = true;
        uint64_t unknownSince = 0;
        std::vector<Object> givenUpProbes;  // probes whose answers may be unknown ones
        Frame lastFrame{};
        bool framed = false;
        // Objects of the communication area the server answered to the library's expedited
        // reads since the adapter opened: markers besides the mandatory ones.
        std::vector<Object> answered;
        // Objects another client asked for, or whose answer nothing explained: never markers.
        std::vector<Object> usedByOthers;
        // Where the turn of the pool and of the probes goes on. Markers take their objects in
        // turn so that two markers in a row name different objects: a copy of one's answer that
        // comes late, after the next call's request, is then no answer of the next marker.
        size_t poolTurn = 0;
        size_t probeTurn = 0;
    };
    // How fit an object is to be a marker's now.
    enum class MarkerFitness : uint8_t {
        Unfit,           // its answer could be another frame's or answer nothing
        NamedByPending,  // only requests of the library on the bus before it name it
        Free,            // nothing pending names it
    };

    // Whether a was on the bus before b, for certain.
    static bool before(const Entry& a, const Entry& b);
    // Notes another client's request, with its object among those others use.
    void noteForeign(const Server& server, const uint8_t* data, uint8_t len, Source source);
    void note(ServerState& state, Entry entry);
    // entry is given up: its answer, if it comes, is an unknown one.
    static void giveUp(ServerState& state, const Entry& entry);
    // What data is, before it counts as the server's last frame.
    Verdict judge(ServerState& state, const uint8_t* data);
    // Whether the transfer in progress, a read, takes data, which fits the entries fitting and
    // no unknown answer: only its request and other clients' reads of its object heard after it.
    bool takesAsFresh(const ServerState& state, const std::vector<size_t>& fitting,
                      const uint8_t* data) const;
    // The entry at last answered, or came before the frame's answer: it and every entry on the
    // bus before it are settled, and so are the unknown answers when it was noted after them.
    static void settleThrough(ServerState& state, size_t last);
    // The server answered entry's read of an object of its communication area with data.
    static void recordAnswered(ServerState& state, const Entry& entry, const uint8_t* data);
    // Whether an unknown request may have data for its answer: anything but a probe's answer.
    static bool unknownMayAnswer(const ServerState& state, const uint8_t* data);
    static bool markerWanted(const ServerState& state, const ExpectedAnswer& first);
    static MarkerFitness markerFitness(const ServerState& state, const ExpectedAnswer& first,
                                       const Object& object, bool probe,
                                       const std::map<Object, uint64_t>& named);
    static std::vector<Object> pool(const ServerState& state);

    const size_t pendingKept_;
    std::map<Server, ServerState> servers_;
    uint64_t inProgress_ = 0;
    uint64_t freshTaken_ = 0;  // the transfer that took an answer its request shares with others
    uint64_t notes_ = 0;
};

}  // namespace revadida
