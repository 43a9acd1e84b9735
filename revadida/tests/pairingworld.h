// pairingworld.h - the simulated side of the pairing's property test (sdopairing_test.cpp): a CAN
// bus on a simulated clock, the SDO server on it, the copies of the library on it (the clients),
// another master and a peer sending stray answers on the same channel, as the library takes them
// to be (docs/sdo-timeouts.md, "The bus as the library takes it").
//
// The bus runs as a queue of events in time order: a request on the bus, a frame of the server on
// the bus, a frame reaching a client. A client's requests reach the bus 0.02 to 1 ms after it
// handed them over, in that order; every frame on the bus reaches every client but its sender
// 0.02 to 1 ms after it was there, in bus order, so a client's order of hand-overs and receipts is
// not the bus order. Stalls hold every frame back. A client hears nothing that was on the bus
// while its adapter was not open: before it opened and while it is closed.
//
// Another master on the same channel asks the server for objects in bursts, one request every
// period (0.5 to 1.5 times it); a peer puts stray frames on the server's answer identifier at
// given moments (answers to requests nobody on this bus made).
//
// The server answers every request it heard once, in the order they were on the bus, late by what
// its phase says (and not at all while it is silent); requests and answers are lost. With copies,
// any frame may be on the bus twice (CAN's double reception), 0.13 to 7 ms apart: a copy of an
// answer, the server's next frame behind it; a copy of a request, which the server then hears and
// answers twice, with an answer of the same kind (a read's with other size bits). A server that
// repeats sends its previous answer again before each new one, from a moment on. It aborts writes
// of read-only objects and of the refused value, and answers requests for objects it lacks (the
// probes among them) as its kind of device does.
//
// Every answer carries the number of the request it answers in its last four bytes (a read's
// value, reserved bytes of a write's confirmation, an abort's code), so the clients can be judged
// by the frames they took.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "answerledger.h"

namespace revadida::pairing {

using Frame = AnswerLedger::Frame;
using Micros = int64_t;

constexpr Micros kMs = 1000;
constexpr Micros kNever = std::numeric_limits<Micros>::max();

struct Object {
    uint16_t index = 0;
    uint8_t subIndex = 0;
    bool operator==(const Object& o) const { return index == o.index && subIndex == o.subIndex; }
};

// The server's objects: the mode, whose writes of kRefusedValue it refuses; the status word, read
// only; the objects every device has, read only; the identity's product code, two objects of the
// manufacturer's area and the heartbeat time. It lacks every other object.
constexpr uint16_t kMode = 0x6060;
constexpr uint16_t kStatusWord = 0x6041;
constexpr uint8_t kRefusedValue = 99;
constexpr Object kMandatory[] = {{0x1000, 0}, {0x1018, 1}, {0x1001, 0}, {0x1018, 0}};
// The identity object's product code: the device has it, but it is none of the four.
constexpr Object kProductCode = {0x1018, 2};

uint8_t specifier(const Frame& f);
Object objectOf(const Frame& f);
uint32_t tagOf(const Frame& f);
Frame frameOf(uint8_t command, const Object& object, uint32_t last);
Frame readOf(const Object& object);
Frame writeOf(const Object& object, uint8_t value);
bool isRead(const Frame& request);
// Whether the server's frame is its answer to a request it heard a second time (a copy).
bool isAnswerAgain(const Frame& answer);
// A read of the reserved range, which no device has: a probe of a copy of the library.
bool isProbe(const Frame& request);

// The schedules' random numbers: a seeded generator (splitmix64) that costs a few instructions a
// number, as the model draws several for each frame.
class Random {
public:
    using result_type = uint64_t;
    explicit Random(uint64_t seed) : state_(seed) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT64_MAX; }
    result_type operator()() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15U);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
        return z ^ (z >> 31U);
    }

private:
    uint64_t state_;
};

// How the server answers the requests it hears from a moment on: each answer leaves between
// lateMin and lateMost after its request was on the bus, or never while it is silent.
struct ServerPhase {
    Micros lateMin = 0;
    Micros lateMost = 0;
    bool silent = false;
};

// How the server answers a request for an object it lacks.
enum class Lacking : uint8_t {
    AsAsked,          // an abort naming the object asked for
    SubIndexZero,     // as asked, but naming sub-index 0 (of a value read at another sub-index, the
                      // value)
    ZeroMultiplexer,  // an abort naming 0000:00
    ShiftedMultiplexer,  // an abort naming the index asked for with the next sub-index
    NoAnswer,            // none at all
};

// The other master's requests: from a moment on (before the open too), one every period (0.5 to
// 1.5 times it), each of one of objects; reads, and writes too where writes.
struct Burst {
    Micros from = 0;
    Micros period = 0;
    int requests = 0;
    std::vector<Object> objects;
    bool writes = false;
};

// A frame a peer puts on the server's answer identifier at a moment: nothing on this bus asked
// for it.
struct Stray {
    Micros at = 0;
    Frame frame{};
};

struct WorldSchedule {
    ServerPhase phase;  // from the start
    double requestLoss = 0;
    double answerLoss = 0;
    std::vector<std::pair<Micros, Micros>> stalls;  // the bus stands still from, until
    bool copies = false;
    double copyShare = 0;         // of the frames on the bus
    Micros repeatsFrom = kNever;  // the server repeats its previous answer from then on
    std::vector<Burst> bursts;
    std::vector<Stray> strays;
    Lacking lacking = Lacking::AsAsked;
    int clients = 1;  // the copies of the library on the bus
};

// A frame that reached a client: another client's request, or a frame on the server's answer
// identifier. number: the request's number, or the number of the request the server's frame
// answers (0: a stray frame).
struct Heard {
    Frame frame{};
    bool request = false;
    uint32_t number = 0;
};

// Which client a frame reached.
struct Delivery {
    int client = 0;
    Heard heard;
};

class World {
public:
    World(const WorldSchedule& schedule, Random& random);

    Micros now() const { return now_; }

    // client hands request over to its adapter now; the number of the request.
    uint32_t send(int client, const Frame& request);
    // The next frame that reaches a client before deadline; none: now is the deadline.
    std::optional<Delivery> next(Micros deadline);

    // From now on the server answers as phase says.
    void setPhase(const ServerPhase& phase);
    // client's adapter is closed from now until then (not open until then, for an adapter that
    // opens later than the start).
    void close(int client, Micros until);

    // When the answer to request number first reached the client that sent it (-1: never).
    Micros answeredAt(uint32_t number) const;
    // Whether the server refused request number.
    bool refused(uint32_t number) const;
    // Whether the server heard request number and leaves such requests unanswered.
    bool unanswered(uint32_t number) const;
    // The frame of request number (1 to the latest).
    const Frame& request(uint32_t number) const { return requests_[number].frame; }
    // Which client sent request number (-1: the other master).
    int senderOf(uint32_t number) const { return requests_[number].sender; }

private:
    enum class EventKind : uint8_t {
        Request,   // a request on the bus
        Answer,    // a frame on the server's answer identifier
        Arrival,   // a frame reaching a client
        BurstDue,  // the other master's next request is due
    };
    struct Event {
        Micros at = 0;
        uint64_t order = 0;
        EventKind kind = EventKind::Request;
        int client = 0;  // Request: its sender (-1: the other master); Arrival: who it reaches
        size_t burst = 0;
        bool copied = false;  // Request: on the bus twice, the copy right behind it
        bool heard = true;    // Request: the server hears it
        Micros onBus = 0;     // Arrival: when the frame was on the bus
        Heard frame;
        bool operator>(const Event& o) const { return at != o.at ? at > o.at : order > o.order; }
    };
    struct RequestRecord {
        Frame frame{};
        int sender = -1;
        Micros answeredAt = -1;
        bool refused = false;
        bool unanswered = false;  // the server heard it and does not answer such requests
    };

    bool chance(double p);
    Micros delay();
    Micros later(Micros t) const;
    void push(Event event);
    uint32_t record(const Frame& request, int sender);
    // Puts request number on the bus at onBus (twice when copied); the server hears it or not.
    void putRequest(int sender, const Frame& request, uint32_t number, Micros onBus, bool copied);
    void onRequest(const Event& e);
    void onAnswer(const Event& e);
    void onBurstDue(const Event& e);
    // Every client but except hears frame from the bus at onBus.
    void reachClients(const Heard& frame, Micros onBus, int except);
    bool clientHears(int client, Micros onBus, Micros at) const;
    // The server's frame is on the bus at onBus, or lost there.
    void put(const Frame& frame, Micros onBus, bool lost, uint32_t number);
    std::optional<Frame> answerTo(const Frame& request, uint32_t number, bool again);
    const ServerPhase& phaseAt(Micros heard) const;
    void serve(const Frame& request, uint32_t number, Micros heard, bool again);

    const WorldSchedule& s_;
    Random& random_;
    Micros now_ = 0;
    uint64_t order_ = 0;
    std::priority_queue<Event, std::vector<Event>, std::greater<>> events_;
    std::vector<Micros> lastOwnOnBus_;                            // per client
    std::vector<Micros> lastAtClient_;                            // per client
    std::vector<std::vector<std::pair<Micros, Micros>>> closed_;  // per client: from, until
    std::vector<int> bursts_;  // the requests each burst has still to make
    Micros lastOtherOnBus_;
    Micros serverLastOnBus_;
    Frame previous_{};
    bool sentBefore_ = false;
    std::vector<std::pair<Micros, ServerPhase>> phases_;
    std::vector<RequestRecord> requests_;  // by number
};

}  // namespace revadida::pairing
