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
// copy of a request) answers nothing. A shared read: a read also takes an answer that only its own
// request and other clients' reads of its object heard after its hand-over can have; whichever it
// is, the server gave it after every frame the library had heard when the read began. That frame
// settles nothing.
//
// Unknown answers: a server may owe answers to requests the ledger does not hold, made while the
// library was not listening (before the adapter opened, while it was closed), shown by a frame
// that nothing pending explains, or given up when more were pending than the ledger keeps. They
// may be of any object but one: the abort of a probe of the library's, an upload of sub-index 0
// of an index of the reserved range 0xC000 to 0xFFFF drawn at random for each probe, which no
// device has and no other process asks for (another copy of the library draws its own; one that
// the library did not hear may have drawn the same index, once in 16,384 draws). While unknown
// answers are owed, a call asks for two probes in a row; the abort of the second, after the
// first's, settles them: no other process asks for the same two indices in the same order.
//
// Markers: where an earlier frame could stand in the way of a request's answer (an entry pending
// of the same kind and object, the server's last frame like an answer of the request, or unknown
// answers), the call asks first for an upload of an object whose answer can only be the marker's:
// no other client asks for it and no pending entry names it. Once nothing on the bus before it
// that its answer fits is pending, its answer settles everything on the bus before it.
//
// A server that names another sub-index than the one asked for in its aborts still names the
// probe's index, which is the probe's answer all the same. A server whose aborts name no object
// (0000:00) answers probes in a form of its own: it is served without probes, a marker of the pool
// behind the probes settling what it owes, its answer counting as the library's alone. A server
// that leaves probes unanswered, or names another index in its aborts, shows nothing of its own
// that another client's answers could not show as well (another copy of the library above all,
// whose requests are like the library's own): calls to it fail while it may owe unknown answers,
// and the library tells the user.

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

    // The markers to go right before a call's first request, in this order: none, a marker, or
    // two probes with a marker of the pool behind them.
    class Markers {
    public:
        void add(const ExpectedAnswer& marker) { markers_[count_++] = marker; }
        const ExpectedAnswer* begin() const { return markers_.data(); }
        const ExpectedAnswer* end() const { return markers_.data() + count_; }
        size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        const ExpectedAnswer& operator[](size_t i) const { return markers_[i]; }

    private:
        std::array<ExpectedAnswer, 3> markers_{};
        size_t count_ = 0;
    };

    // How a server answers the library's probes, as far as it has shown.
    enum class ProbeService {
        AsAsked,         // as asked, or not yet shown otherwise
        WithoutProbes,   // in a form of its own: served without probes
        LeftUnanswered,  // unanswered, or aborts naming another index: calls fail while
                         // unknown answers may be owed
    };

    // Entries kept pending per server, at the most: beyond that the oldest is given up, and the
    // server owes unknown answers.
    static constexpr size_t kPendingKept = 1024;
    // The reserved range of indices whose sub-index 0 the probes ask for.
    static constexpr uint16_t kProbeIndexFirst = 0xC000;
    static constexpr uint32_t kProbeIndices = 0x4000;
    // Probes of the library overtaken by answers of its later requests, none ever answered as
    // asked: a server that leaves probes unanswered, as far as the user is told.
    static constexpr size_t kProbesOvertaken = 3;

    // probeSeed seeds the draws of the probes' indices and of where the pool's turn begins: two
    // ledgers (two processes of the library) need seeds of their own. The probes are drawn from
    // the first probeIndices of the reserved range (fewer than all only to make two copies meet in
    // a test).
    explicit AnswerLedger(uint64_t probeSeed, size_t pendingKept = kPendingKept,
                          uint32_t probeIndices = kProbeIndices)
        : pendingKept_(pendingKept > 0 ? pendingKept : 1),
          probeIndices_(probeIndices > 0 && probeIndices <= kProbeIndices ? probeIndices
                                                                          : kProbeIndices),
          random_(probeSeed) {}

    // Whether an object of index is of the reserved range the probes ask for: a probe of this
    // library or of another copy of it.
    static bool isProbeObject(uint16_t index);

    // The transfer whose requests are noted with this number is in progress (0: none).
    void setInProgress(uint64_t transfer) { inProgress_ = transfer; }

    // A request of transfer, asking for expected, may have reached server (handed to the
    // adapter, or a hand-over that may have moved).
    void noteRequest(const Server& server, const ExpectedAnswer& expected, uint64_t transfer);
    // A marker (an upload that markersBefore() chose) may have reached server.
    void noteMarker(const Server& server, const ExpectedAnswer& marker);
    // A request frame (len data bytes) that another client put on server's request identifier,
    // heard by the library on the bus.
    void noteOtherRequest(const Server& server, const uint8_t* data, uint8_t len);
    // A request frame for server that the library handed to its adapter besides the SDO client's
    // transfer (the raw exports): another client's for the pairing, on the bus in the order of the
    // library's own hand-overs.
    void noteRawRequest(const Server& server, const uint8_t* data, uint8_t len);

    // The markers to ask server for right before first, the initiate request of a new transfer:
    // none when nothing earlier could stand in the way of first's answer, or when no marker
    // object is fit now (the call goes without; it can then only fail, not take a wrong answer).
    Markers markersBefore(const Server& server, const ExpectedAnswer& first);

    // A frame (8 data bytes) came from server's SDO answer identifier.
    Verdict takeAnswer(const Server& server, const uint8_t* data);

    // The adapter devIndex was closed: until it is open again, nothing its servers are asked is
    // heard, so they owe unknown answers; their frames before it are no longer the ones right
    // before the next, and what they answered is no marker until they answer it again. What they
    // owe stays pending, and so does what the ledger learnt of how they answer probes.
    void adapterClosed(uint8_t devIndex);

    ProbeService probeService(const Server& server) const;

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
        uint64_t noted = 0;      // the ledger's count of notes when it was noted
        bool probe = false;      // a marker of the library that is a probe
        bool overtaken = false;  // a probe: a later request of the library was answered first
        bool answered = false;   // a probe: its answer came while unknown answers were owed
                                 // (of a server served without probes: an abort naming nothing)
    };
    struct ServerState {
        std::deque<Entry> pending;  // in the order noted
        // Unknown answers may come (from the first note on: nothing asked before the adapter
        // opened was heard). Answers only the library's own markers can have settle them, once
        // the entry they settle was noted after unknownSince: the last open, close or unexplained
        // frame, or the latest entry given up (each given-up entry is older than every entry
        // pending).
        bool owesUnknown = true;
        uint64_t unknownSince = 0;
        std::vector<Object> givenUpProbes;  // probes whose answers may be unknown ones
        Frame lastFrame{};
        bool framed = false;
        // Objects of the communication area the server answered to the library's expedited
        // reads since the adapter opened: markers besides the mandatory ones.
        std::vector<Object> answered;
        // Objects another client asked for, or whose answer nothing explained: never markers.
        // Probe objects are not kept: another copy's probe counts only while it is pending.
        std::vector<Object> usedByOthers;
        // Where the turn of the pool goes on, from where the ledger's draws began it. Markers of
        // the pool take their objects in turn so that two markers in a row name different
        // objects: a copy of one's answer that comes late, after the next call's request, is then
        // no answer of the next marker.
        size_t poolTurn = 0;
        bool poolTurnDrawn = false;
        // Another client asks for objects of the pool at the moments the library does: its
        // markers are probes.
        bool poolContended = false;
        // How the server answers probes: one of the library's answered as asked, or how many
        // were overtaken by answers of later requests of the library.
        bool probeAnswered = false;
        size_t probesOvertaken = 0;
        // Served without probes, until a probe of the library is answered as asked.
        bool withoutProbes = false;
    };
    // How fit an object is to be a marker's now.
    enum class MarkerFitness : uint8_t {
        Unfit,           // its answer could be another frame's or answer nothing
        NamedByPending,  // only requests of the library on the bus before it name it
        Free,            // nothing pending names it
    };

    // Whether data is an abort that answers probe, an upload of sub-index 0 of a reserved index:
    // one naming the probe's index, whatever its sub-index.
    static bool answersProbe(const ExpectedAnswer& probe, const uint8_t* data);
    // Whether data may be the answer of entry's request.
    static bool fits(const Entry& entry, const uint8_t* data);
    // Whether data answers a probe of the library given up.
    static bool answersGivenUpProbe(const ServerState& state, const uint8_t* data);
    // Whether a was on the bus before b, for certain.
    static bool before(const Entry& a, const Entry& b);
    static bool isOwn(const Entry& e) {
        return e.source == Source::Transfer || e.source == Source::Marker;
    }
    // Notes another client's request, with its object among those others use.
    void noteForeign(const Server& server, const uint8_t* data, uint8_t len, Source source);
    void note(ServerState& state, Entry entry);
    // entry is given up: its answer, if it comes, is an unknown one.
    static void giveUp(ServerState& state, const Entry& entry);
    // The server owes unknown answers from now on.
    void oweUnknown(ServerState& state);
    // What data is, before it counts as the server's last frame.
    Verdict judge(ServerState& state, const uint8_t* data);
    // What data, which fits the entries fitting, tells of how the server answers probes: a probe
    // of the library answered as asked, overtaken by the answer of a later request of the
    // library, or answered naming no object.
    static void followProbes(ServerState& state, const std::vector<size_t>& fitting,
                             const uint8_t* data);
    // What data, which fits nothing pending but may be an unknown answer, tells: of a server
    // served without probes, an abort naming no object answers a probe; otherwise, after a probe
    // of a pair was answered, the unknown answers are owed anew.
    void followUnknown(ServerState& state, const uint8_t* data);
    // Whether request is the request of a call whose marker has not been answered yet: its
    // answer cannot come before the marker's.
    static bool awaitsItsMarkers(const ServerState& state, const Entry& request);
    // Whether the frame that fits the entry at index only, and nothing else, is the answer of a
    // probe of the library that waits for its pair's: while unknown answers are owed, a probe's
    // answer settles nothing until the probe handed over right before it was answered too.
    static bool waitsForPair(ServerState& state, size_t only);
    // Whether the transfer in progress, a read, takes data as a shared read: data fits the
    // entries fitting and no unknown answer, and those are only its request and other clients'
    // reads of its object heard after it.
    bool takesAsSharedRead(const ServerState& state, const std::vector<size_t>& fitting,
                           const uint8_t* data) const;
    // The entry at index last was answered by the frame that came, or before it: that entry and
    // every entry on the bus before it are settled, and so are the unknown answers when it was
    // noted after they became owed.
    static void settleThrough(ServerState& state, size_t last);
    // The server answered entry's read of an object of its communication area with data.
    static void recordAnswered(ServerState& state, const Entry& entry, const uint8_t* data);
    // Whether an unknown request may have data for its answer: anything but the answer to a
    // marker of the library that is its alone (a probe; of a server served without probes, any
    // marker), while no other client was heard asking for its object.
    static bool unknownMayAnswer(const ServerState& state, const uint8_t* data);
    static bool markerWanted(const ServerState& state, const ExpectedAnswer& first);
    static MarkerFitness markerFitness(const ServerState& state, const ExpectedAnswer& first,
                                       const Object& object,
                                       const std::map<Object, uint64_t>& named);
    static std::vector<Object> pool(const ServerState& state);
    // The next free object of the pool, in turn.
    static std::optional<Object> freePoolObject(ServerState& state, const ExpectedAnswer& first,
                                                const std::map<Object, uint64_t>& named);
    // A probe drawn at random whose index nothing named names.
    std::optional<Object> drawProbe(const ServerState& state, const ExpectedAnswer& first,
                                    const std::map<Object, uint64_t>& named);
    uint64_t nextRandom();

    const size_t pendingKept_;
    const uint32_t probeIndices_;
    std::map<Server, ServerState> servers_;
    uint64_t inProgress_ = 0;
    uint64_t sharedReadTaken_ = 0;  // the transfer that took an answer as a shared read
    uint64_t notes_ = 0;
    uint64_t random_;
};

}  // namespace revadida
