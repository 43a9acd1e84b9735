// answerledger.h - what the SDO client knows of each server's requests and answers: which
// requests may still be answered, which one a frame from the server answers, and when a call asks
// the server for a marker first (docs/sdo-timeouts.md).
//
// An expedited or segmented SDO answer carries no transfer number, and no span of time tells a
// lost answer from a late one. What does tell is the server's order: it answers the requests it
// heard one at a time, in the order they were on the bus. The ledger keeps, per server, every
// request whose answer may still come, in the order they were on the bus as far as the library
// can know it: its own requests in the order it handed them over, another client's requests on
// the server's channel (heard on the bus) in the order they came, and, once a frame came that
// nothing pending explains, unknown requests as one entry that may have any number of answers of
// any object but the marker objects nobody else reads. A request of the library handed over after
// another client's request came is behind it on the bus; one handed over before may be before it or
// behind it.
//
// A frame from the server answers a request only when that request is the one entry still
// pending that the frame fits (expectedanswer.h): then nothing else can have sent it. Whatever
// was certainly on the bus before the request it answers, or before the oldest of several it may
// answer, is answered or lost: it is settled. A frame right behind another that one request may
// have for both its answers (a copy, the server's repeat of its previous answer, the answer to a
// copy of a request) answers nothing. A frame that fits no pending entry shows that the ledger
// missed something: from then on the server may owe unknown answers, until the answer of a
// marker handed over after it settles them.
//
// Markers: where an earlier frame could stand in the way of a request's answer (an entry pending
// of the same kind and object, the server's last frame like the answer, or unknown answers), the
// call asks first for an upload of another object, never one the server's last frame names, best
// one that nothing pending names and nobody else asks for. Once nothing on the bus before it that
// names its object is pending, its answer settles everything on the bus before it.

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
    // server counts as owing unknown answers.
    static constexpr size_t kPendingKept = 1024;

    // The transfer whose requests are noted with this number is in progress (0: none).
    void setInProgress(uint64_t transfer) { inProgress_ = transfer; }

    // A request of transfer, asking for expected, may have reached server (handed to the
    // adapter, or a hand-over that may have moved).
    void noteRequest(const Server& server, const ExpectedAnswer& expected, uint64_t transfer);
    // A marker (an upload that markerBefore() chose) may have reached server.
    void noteMarker(const Server& server, const ExpectedAnswer& marker);
    // A request frame (len data bytes) that another client put on server's request identifier,
    // heard by the library or sent through the adapter besides the SDO client.
    void noteOtherRequest(const Server& server, const uint8_t* data, uint8_t len);

    // The marker to ask server for right before first, the initiate request of a new transfer:
    // none when nothing earlier could stand in the way of first's answer, or when no marker
    // object is fit now (the call goes without; it can then only fail, not take a wrong answer).
    std::optional<ExpectedAnswer> markerBefore(const Server& server, const ExpectedAnswer& first);

    // A frame (8 data bytes) came from server's SDO answer identifier.
    Verdict takeAnswer(const Server& server, const uint8_t* data);

    // The adapter devIndex was closed: its servers' frames before it are no longer the ones right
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
    };
    enum class Source : uint8_t { Transfer, Marker, Other };
    struct Entry {
        ExpectedAnswer expected;
        Source source = Source::Transfer;
        uint64_t transfer = 0;
        uint64_t noted = 0;  // the ledger's count of notes when it was noted
    };
    struct ServerState {
        std::deque<Entry> pending;  // in the order noted
        // Unknown requests may be owed (a frame nothing explained, or an entry given up): all on
        // the bus before every entry noted after unknownNoted.
        bool unknown = false;
        uint64_t unknownNoted = 0;
        Frame lastFrame{};
        bool framed = false;
        // Objects of the communication area the server answered to the library's expedited
        // reads since the adapter opened: markers besides the mandatory ones.
        std::vector<Object> answered;
        // Objects another client asked for, or whose answer nothing explained: nobody else may
        // be sent their answers.
        std::vector<Object> usedByOthers;
        size_t markerTurn = 0;  // where the turn of the marker objects goes on
    };

    // Whether a was on the bus before b, for certain.
    static bool before(const Entry& a, const Entry& b);
    void note(ServerState& state, Entry entry);
    // What data is, before it counts as the server's last frame.
    Verdict judge(ServerState& state, const uint8_t* data);
    // The entry at last answered, or came before the frame's answer: it and every entry on the
    // bus before it are settled.
    static void settleThrough(ServerState& state, size_t last);
    // Whether an unknown request may have data for its answer: anything but the answer of a
    // marker object nobody else is sent answers of.
    bool unknownMayAnswer(const ServerState& state, const uint8_t* data) const;
    bool usedByOthers(const ServerState& state, const Object& object) const;
    static void markUsedByOthers(ServerState& state, const Object& object);
    std::vector<Object> markerObjects(const ServerState& state) const;

    std::map<Server, ServerState> servers_;
    uint64_t inProgress_ = 0;
    uint64_t notes_ = 0;
};

}  // namespace revadida
