// pairingworld.h - the simulated side of the pairing's property test (sdopairing_test.cpp): a CAN
// bus on a simulated clock, the SDO server on it and another master on the same channel, as the
// library takes them to be (docs/sdo-timeouts.md, "The bus as the library takes it").
//
// The bus: the client's requests reach the bus 0.02 to 1 ms after it handed them over, in that
// order; every frame on the bus reaches the client 0.02 to 1 ms after it was there, in bus order,
// so the client's order of hand-overs and receipts is not the bus order. Stalls hold every frame
// back. The client hears nothing that was on the bus while its adapter was not open: before the
// open (t = 0) and while it is closed.
//
// Another master on the same channel asks the server for objects in bursts, one request every
// period (0.5 to 1.5 times it); its requests are on the bus between the client's, and the client
// hears them while its adapter is open.
//
// The server answers every request it heard once, in the order they were on the bus, late by what
// its phase says (and not at all while it is silent); requests and answers are lost. With copies,
// any frame may be on the bus twice (CAN's double reception), 0.13 to 7 ms apart: a copy of an
// answer, the server's next frame behind it; a copy of a request, which the server then hears and
// answers twice (a read with other size bits, a write it took refused the second time). A server
// that repeats sends its previous answer again before each new one, from a moment on. It aborts
// reads of sub-indices the device type lacks (0x1000:1 to 0xFF, the probes), writes of
// read-only objects and of the refused value.
//
// Every answer carries the number of the request it answers in its last four bytes (a read's
// value, reserved bytes of a write's confirmation, an abort's code), so the client can be judged
// by the frames it took.
#pragma once

#include <cstdint>
#include <deque>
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
// only; the objects every device has, read only.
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
// A read of a sub-index the device type lacks: the markers no answer of another request can be.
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

// The other master's requests: from a moment on (before the open too), one every period (0.5 to
// 1.5 times it), each of one of objects; reads, and writes too where writes.
struct Burst {
    Micros from = 0;
    Micros period = 0;
    int requests = 0;
    std::vector<Object> objects;
    bool writes = false;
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
};

// A frame that reached the client: another master's request, or the server's frame. number: the
// request's number, or the number of the request the server's frame answers.
struct Heard {
    Frame frame{};
    bool request = false;
    uint32_t number = 0;
};

class World {
public:
    World(const WorldSchedule& schedule, Random& random);

    Micros now() const { return now_; }

    // The client hands request over to its adapter now; the number of the request.
    uint32_t send(const Frame& request);
    // The next frame that reaches the client before deadline; none: now is the deadline.
    std::optional<Heard> next(Micros deadline);

    // From now on the server answers as phase says.
    void setPhase(const ServerPhase& phase);
    // The client's adapter is closed from now until then.
    void close(Micros until);

    // When the answer to request number first reached the client (-1: never).
    Micros answeredAt(uint32_t number) const;
    // Whether the server refused request number.
    bool refused(uint32_t number) const;
    // The frame of request number (1 to the latest).
    const Frame& request(uint32_t number) const { return requests_[number]; }

private:
    struct Request {
        Micros onBus = 0;
        Frame frame{};
        uint32_t number = 0;
        bool heard = true;    // the server heard it
        bool copied = false;  // it is on the bus twice
    };
    struct OnBus {
        Micros onBus = 0;
        uint64_t order = 0;
        Micros delay = 0;      // from the bus to the client
        bool request = false;  // the other master's request, else the server's frame
        Frame frame{};
        uint32_t number = 0;
        bool operator>(const OnBus& o) const {
            return onBus != o.onBus ? onBus > o.onBus : order > o.order;
        }
    };
    struct BurstState {
        size_t burst = 0;
        Micros next = 0;  // the time of its next request
        int left = 0;
    };

    bool chance(double p);
    Micros delay();
    Micros later(Micros t) const;
    uint32_t number(const Frame& request);
    bool clientHears(const OnBus& frame, Micros at) const;
    bool otherRequestDue(Micros through);
    bool serveUpToNextFrame(Micros until);
    void hearOnBus(const Request& r, bool clientHears);
    void push(const Frame& frame, Micros onBus, bool request, uint32_t number);
    void put(const Frame& frame, Micros onBus, bool lost, uint32_t number);
    Frame answerTo(const Frame& request, uint32_t number, bool again);
    const ServerPhase& phaseAt(Micros heard) const;
    void serve(const Frame& request, uint32_t number, Micros heard, bool again);

    const WorldSchedule& s_;
    Random& random_;
    Micros now_ = 0;
    Micros lastOwnOnBus_ = 0;
    Micros lastOtherOnBus_;
    Micros serverLastOnBus_;
    Micros lastAtClient_ = 0;
    Frame previous_{};
    bool sentBefore_ = false;
    std::vector<std::pair<Micros, ServerPhase>> phases_;
    std::vector<std::pair<Micros, Micros>> closed_;  // the client's adapter closed from, until
    std::deque<Request> own_;                        // handed over, not yet served
    std::deque<Request> others_;  // the other master's next request, not yet served
    std::vector<BurstState> bursts_;
    uint64_t order_ = 0;
    std::priority_queue<OnBus, std::vector<OnBus>, std::greater<>> bus_;
    std::vector<Frame> requests_;  // by number
    std::vector<Micros> answeredAt_;
    std::vector<bool> refused_;
};

}  // namespace revadida::pairing
