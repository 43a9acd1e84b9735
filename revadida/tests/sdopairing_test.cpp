// The pairing of SDO answers with their requests, as the client runs it (sdoexchange.h over
// answerledger.h), on a simulated clock against a model of the bus and its server.
//
// The bus: the client's requests reach the bus 0.02 to 1 ms after it handed them over, in that
// order; every frame on the bus reaches the client 0.02 to 1 ms after it was there, in bus order,
// so the client's order of hand-overs and receipts is not the bus order. Stalls hold every frame
// back. Another master on the same channel asks the server for any objects (the objects of the
// calls, the identity and the four mandatory objects among them), in bursts at any rate from one
// request every 0.2 ms to one every 100 ms; its requests are on the bus between the client's, and
// the client hears them.
//
// The server answers every request it heard once, in the order they were on the bus, however late
// (up to ten times the longest time-out); requests and answers are lost. With copies, any frame
// may be on the bus twice (CAN's double reception), 0.13 to 7 ms apart: a copy of an answer, the
// server's next frame behind it; a copy of a request, which the server then hears and answers
// twice (a read with other size bits, a write it took refused the second time). A server that
// repeats sends its previous answer again before each new one, from a moment of the schedule on.
//
// A call that returns success must hold its own request's answer, and a call that an abort ends
// its own request's abort: every answer carries the number of the request it answers in its last
// four bytes (a read's value, reserved bytes of a write's confirmation, an abort's code), so a
// frame of any other request (the other master's too) is seen. The client acts between any two
// frames it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <ostream>
#include <queue>
#include <random>
#include <vector>

#include "answerledger.h"
#include "coprotocol.h"
#include "sdoexchange.h"

namespace revadida {
namespace {

using Frame = AnswerLedger::Frame;
using Step = ExpectedAnswer::Step;
using Micros = int64_t;

constexpr Micros kMs = 1000;
constexpr Micros kNever = std::numeric_limits<Micros>::max();
constexpr uint32_t kLongestTimeoutMs = 1000;
constexpr Micros kLatestAnswer = Micros(10) * kLongestTimeoutMs * kMs;
constexpr int kSchedules = 100000;
const AnswerLedger::Server kServer{0, 1};

struct Object {
    uint16_t index;
    uint8_t subIndex;
};

// The objects of the calls: one whose writes of kRefusedValue are refused, one that takes any
// value, one that is read-only, and one of the communication area.
constexpr uint16_t kMode = 0x6060;
constexpr uint16_t kStatusWord = 0x6041;
constexpr Object kCallObjects[] = {{kMode, 0}, {0x6083, 0}, {kStatusWord, 0}, {0x1017, 0}};
constexpr uint8_t kRefusedValue = 99;
// What the other master asks for.
constexpr Object kOtherObjects[] = {{0x1000, 0}, {0x1018, 1},      {0x1001, 0},
                                    {0x1018, 0}, {0x1018, 2},      {kMode, 0},
                                    {0x6083, 0}, {kStatusWord, 0}, {0x1017, 0}};

uint8_t specifier(const Frame& f) { return uint8_t(f[0] >> CO_SDO_SPECIFIER_SHIFT); }
uint16_t indexOf(const Frame& f) { return uint16_t(f[1] | f[2] << 8); }
uint32_t tagOf(const Frame& f) {
    uint32_t tag = 0;
    std::memcpy(&tag, f.data() + 4, 4);
    return tag;
}
Frame frameOf(uint8_t command, uint16_t index, uint8_t subIndex, uint32_t last) {
    Frame f{command, uint8_t(index), uint8_t(index >> 8), subIndex};
    std::memcpy(f.data() + 4, &last, 4);
    return f;
}

// What the bus and the server do besides answering.
struct Faults {
    bool copies = false;
    bool repeats = false;
    bool otherMaster = false;
};

struct Burst {
    Micros from = 0;
    Micros period = 0;
    int requests = 0;
};

struct Schedule {
    Faults faults;
    double copyShare = 0;  // of the frames on the bus
    Micros repeatsFrom = kNever;
    std::vector<Object> otherObjects;
    bool otherWrites = false;
    std::vector<Burst> bursts;
    Micros lateMin = 0;  // each answer leaves between the two after its request was heard
    Micros lateMost = 0;
    double requestLoss = 0;
    double answerLoss = 0;
    std::vector<std::pair<Micros, Micros>> stalls;  // the bus stands still from, until
};

struct Figures {
    long calls = 0;
    long successes = 0;
    long failed = 0;
    long wrong = 0;     // succeeded with another request's answer
    long wrongEnd = 0;  // ended by another request's abort
    long markers = 0;
    long failedAnsweredInTime = 0;  // failed although every frame it sent was answered in time
};

// A frame of 8 data bytes takes this long on a 1000 kbit/s bus.
constexpr Micros kFrameTime = 130;

// The bus, the server and the other master of one schedule.
class World {
public:
    World(const Schedule& schedule, std::mt19937& random) : s_(schedule), random_(random) {
        for (const Burst& b : s_.bursts) {
            Micros t = b.from;
            for (int i = 0; i < b.requests; ++i) {
                t += Micros(double(b.period) *
                            std::uniform_real_distribution<double>(0.5, 1.5)(random_));
                otherTimes_.push_back(t);
            }
        }
        std::sort(otherTimes_.begin(), otherTimes_.end());
    }

    Micros now() const { return now_; }

    // The client hands request over to its adapter now; the number of the request.
    uint32_t send(const Frame& request) {
        Request r;
        r.frame = request;
        r.number = ++requests_;
        r.onBus = std::max(later(now_ + delay()), lastOwnOnBus_ + kFrameTime);
        r.heard = !chance(s_.requestLoss);
        r.copied = s_.faults.copies && chance(s_.copyShare);
        lastOwnOnBus_ = r.onBus + (r.copied ? kFrameTime : 0);
        own_.push_back(r);
        return r.number;
    }

    // The next frame reaches the client if it comes before deadline: take(frame, isRequest)
    // judges it. Whether one came.
    template <class Take>
    bool deliverNext(Micros deadline, Take take) {
        if (!serveUpToNextFrame(deadline)) return false;
        const OnBus& next = bus_.top();
        const Micros at = std::max(later(next.onBus + next.delay), lastAtClient_);
        if (at >= deadline) return false;
        const OnBus frame = next;
        bus_.pop();
        lastAtClient_ = at;
        now_ = std::max(now_, at);
        if (!frame.request) {
            const uint32_t tag = tagOf(frame.frame);
            if (tag < answeredAt_.size() && answeredAt_[tag] < 0) answeredAt_[tag] = at;
        }
        take(frame.frame, frame.request);
        return true;
    }

    template <class Take>
    void advanceTo(Micros t, Take take) {
        while (deliverNext(t, take)) {
        }
        now_ = std::max(now_, t);
    }

    // When the answer to request number first reached the client (-1: never).
    Micros answeredAt(uint32_t number) const {
        return number < answeredAt_.size() ? answeredAt_[number] : -1;
    }
    bool refused(uint32_t number) const { return number < refused_.size() && refused_[number]; }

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
        bool operator>(const OnBus& o) const {
            return onBus != o.onBus ? onBus > o.onBus : order > o.order;
        }
    };

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    // From the hand-over to the bus, or from the bus to the client.
    Micros delay() { return std::uniform_int_distribution<Micros>(20, 1000)(random_); }
    Micros lateness() {
        return std::uniform_int_distribution<Micros>(s_.lateMin, s_.lateMost)(random_);
    }
    // A frame due within a stall moves when the stall ends.
    Micros later(Micros t) const {
        for (const auto& [from, until] : s_.stalls)
            if (t >= from && t < until) t = until;
        return t;
    }

    // The other master's next request, made when its time has come to be looked at.
    bool otherRequestDue(Micros through) {
        if (!others_.empty()) return true;
        if (nextOther_ >= otherTimes_.size() || later(otherTimes_[nextOther_]) > through)
            return false;
        Request r;
        r.number = ++requests_;
        r.onBus = std::max(later(otherTimes_[nextOther_++]), lastOtherOnBus_ + kFrameTime);
        const Object& o = s_.otherObjects[std::uniform_int_distribution<size_t>(
            0, s_.otherObjects.size() - 1)(random_)];
        const bool write = s_.otherWrites && chance(0.3);
        r.frame = write ? frameOf(0x2F, o.index, o.subIndex, chance(0.5) ? 1 : kRefusedValue)
                        : frameOf(0x40, o.index, o.subIndex, 0);
        r.heard = !chance(s_.requestLoss);
        r.copied = s_.faults.copies && chance(s_.copyShare);
        lastOtherOnBus_ = r.onBus + (r.copied ? kFrameTime : 0);
        others_.push_back(r);
        return true;
    }

    // Serves the requests on the bus, in bus order, until the earliest frame still to reach the
    // client cannot be preceded by the answer of one still to serve. A request on the bus from
    // until on waits: the client may act before it (at until, or when that frame reaches it) and
    // put a request of its own before it. Whether a frame is waiting.
    bool serveUpToNextFrame(Micros until) {
        for (;;) {
            const Micros nextFrame = bus_.empty() ? kNever : bus_.top().onBus;
            const Micros nextOwn = own_.empty() ? kNever : own_.front().onBus;
            const bool otherDue = otherRequestDue(std::min({nextFrame, nextOwn, until}));
            const Micros nextOther = otherDue ? others_.front().onBus : kNever;
            const Micros nextRequest = std::min(nextOwn, nextOther);
            if (nextRequest >= until || nextRequest > nextFrame) return !bus_.empty();
            if (nextOther < nextOwn) {
                const Request r = others_.front();
                others_.pop_front();
                hearOnBus(r);
            } else {
                const Request r = own_.front();
                own_.pop_front();
                hearOnBus(r, false);
            }
        }
    }

    // A request on the bus: the client hears the other master's; the server answers what it
    // heard, twice when the request was on the bus twice.
    void hearOnBus(const Request& r, bool clientHears = true) {
        if (clientHears) {
            push(r.frame, r.onBus, true);
            if (r.copied) push(r.frame, r.onBus + kFrameTime, true);
        }
        if (!r.heard) return;
        serve(r.frame, r.number, r.onBus, false);
        if (r.copied) serve(r.frame, r.number, r.onBus + kFrameTime, true);
    }

    void push(const Frame& frame, Micros onBus, bool request) {
        bus_.push({onBus, order_++, delay(), request, frame});
    }

    // The server's frame is on the bus at onBus, or lost there.
    void put(const Frame& frame, Micros onBus, bool lost) {
        serverLastOnBus_ = onBus;
        if (!lost) push(frame, onBus, false);
    }

    // The answer the server gives: for a copy of a request heard again, a read's answer with
    // other size bits and a write it took refused.
    Frame answerTo(const Frame& request, uint32_t number, bool again) {
        const uint16_t index = indexOf(request);
        if (specifier(request) == CO_SDO_CCS_UPLOAD_INIT)
            return frameOf(again ? 0x47 : 0x43, index, request[3], number);
        const bool refused =
            again || index == kStatusWord || (index == kMode && request[4] == kRefusedValue);
        if (refused && !again) {
            if (refused_.size() <= number) refused_.resize(number + 1, false);
            refused_[number] = true;
        }
        return frameOf(refused ? 0x80 : 0x60, index, request[3], number);
    }

    // The server acts on the request at once and answers in the order it heard its requests.
    void serve(const Frame& request, uint32_t number, Micros heard, bool again) {
        if (answeredAt_.size() <= number) answeredAt_.resize(number + 1, -1);
        const Frame answer = answerTo(request, number, again);
        Micros leaves = later(std::max(heard + lateness(), serverLastOnBus_ + kFrameTime));
        if (s_.faults.repeats && sentBefore_ && leaves >= s_.repeatsFrom) {
            put(previous_, leaves, chance(s_.answerLoss));
            leaves = later(leaves + kFrameTime);
        }
        put(answer, leaves, chance(s_.answerLoss));
        previous_ = answer;
        sentBefore_ = true;
        if (s_.faults.copies && chance(s_.copyShare)) {
            // Right behind it, or after frames of higher priority held it back; the server's
            // next frame comes after it.
            const Micros behind =
                chance(0.7) ? kFrameTime
                            : std::uniform_int_distribution<Micros>(kFrameTime, 7 * kMs)(random_);
            put(answer, later(leaves + behind), false);
        }
    }

    const Schedule& s_;
    std::mt19937& random_;
    Micros now_ = 0;
    uint32_t requests_ = 0;
    Micros lastOwnOnBus_ = 0;
    Micros lastOtherOnBus_ = 0;
    Micros serverLastOnBus_ = 0;
    Micros lastAtClient_ = 0;
    Frame previous_{};
    bool sentBefore_ = false;
    std::deque<Request> own_;     // handed over, not yet served
    std::deque<Request> others_;  // the other master's next request, not yet served
    std::vector<Micros> otherTimes_;
    size_t nextOther_ = 0;
    uint64_t order_ = 0;
    std::priority_queue<OnBus, std::vector<OnBus>, std::greater<>> bus_;
    std::vector<Micros> answeredAt_;
    std::vector<bool> refused_;
};

struct Call {
    bool write = false;
    Object object{};
    uint8_t value = 0;
    uint32_t timeoutMs = 0;
    // What happened.
    uint32_t request = 0;  // its first request's number (0: none sent)
    std::vector<uint32_t> markers;
    bool ended = false;
    bool succeeded = false;
    uint32_t answerTag = 0;  // of the frame that ended it (0: none did)
};

// The client's hands over the model (sdoexchange.h): the ledger is the real one.
class ModelIo {
public:
    ModelIo(World& world, AnswerLedger& ledger, Call& call, uint64_t transfer, Micros deadline,
            Figures& figures)
        : world_(world),
          ledger_(ledger),
          call_(call),
          transfer_(transfer),
          deadline_(deadline),
          figures_(figures) {}

    struct NoHold {};
    NoHold hold() const { return {}; }
    bool maySend() const { return true; }

    bool sendMarker(const ExpectedAnswer& marker) {
        call_.markers.push_back(world_.send(frameOf(0x40, marker.index(), marker.subIndex(), 0)));
        ledger_.noteMarker(kServer, marker);
        ++figures_.markers;
        return true;
    }

    int start() {
        const uint8_t command = call_.write ? 0x2F : 0x40;
        const Frame request = frameOf(command, call_.object.index, call_.object.subIndex,
                                      call_.write ? call_.value : 0);
        call_.request = world_.send(request);
        ExpectedAnswer expected;
        ExpectedAnswer::of(request.data(), call_.object.index, call_.object.subIndex, expected);
        ledger_.noteRequest(kServer, expected, transfer_);
        active_ = true;
        return 0;
    }

    template <class Ready>
    bool waitUntil(Ready ready) {
        const auto take = [this](const Frame& f, bool request) { this->take(f, request); };
        for (;;) {
            if (world_.now() >= deadline_) return false;
            if (ready()) return true;
            if (!world_.deliverNext(deadline_, take)) world_.advanceTo(deadline_, take);
        }
    }

    bool ended() const { return call_.ended; }

    // What the receive thread does with a frame: the ledger's verdict, and the stack's end of the
    // transfer when the frame reaches it.
    void take(const Frame& frame, bool request) {
        if (request) {
            ledger_.noteOtherRequest(kServer, frame.data(), uint8_t(frame.size()));
            return;
        }
        if (ledger_.takeAnswer(kServer, frame.data()) != AnswerLedger::Verdict::Deliver) return;
        if (!active_ || call_.ended) return;
        call_.ended = true;
        call_.succeeded = specifier(frame) != CO_SDO_CS_ABORT;
        call_.answerTag = tagOf(frame);
    }

private:
    World& world_;
    AnswerLedger& ledger_;
    Call& call_;
    const uint64_t transfer_;
    const Micros deadline_;
    Figures& figures_;
    bool active_ = false;
};

Schedule randomSchedule(std::mt19937& random, const Faults& faults) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto upTo = [&](Micros most) {
        return std::uniform_int_distribution<Micros>(0, most)(random);
    };
    Schedule s;
    s.faults = faults;
    // Lateness on every scale, from none to ten times the longest time-out.
    const Micros scales[] = {0, kMs, 10 * kMs, 100 * kMs, kLongestTimeoutMs * kMs, kLatestAnswer};
    const Micros most = upTo(scales[pick(int(std::size(scales)))]);
    s.lateMost = most;
    s.lateMin = pick(2) == 0 ? most : upTo(most);

    const double losses[] = {0, 0, 0.02, 0.1, 0.3};
    s.requestLoss = losses[pick(int(std::size(losses)))];
    s.answerLoss = losses[pick(int(std::size(losses)))];
    for (int n = pick(4); n > 0; --n) {
        const Micros from = upTo(20000 * kMs);
        s.stalls.emplace_back(from, from + upTo(pick(2) == 0 ? 50 * kMs : 2000 * kMs));
    }
    if (faults.copies) s.copyShare = pick(2) == 0 ? 0.05 : 1.0;
    // From the first answer on, or from any moment of the schedule.
    if (faults.repeats) s.repeatsFrom = pick(2) == 0 ? 0 : upTo(30000 * kMs);
    if (faults.otherMaster) {
        for (const Object& o : kOtherObjects)
            if (pick(2) == 0) s.otherObjects.push_back(o);
        if (s.otherObjects.empty()) s.otherObjects.push_back(kOtherObjects[pick(4)]);
        s.otherWrites = pick(3) == 0;
        for (int n = 1 + pick(3); n > 0; --n) {
            // One request every 0.2 to 100 ms, evenly over the orders of magnitude.
            const auto period = Micros(200 * std::pow(10.0, std::uniform_real_distribution<double>(
                                                                0, std::log10(500.0))(random)));
            s.bursts.push_back({upTo(20000 * kMs), period, 1 + pick(150)});
        }
    }
    return s;
}

std::vector<Call> randomCalls(std::mt19937& random) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Call> calls(size_t(5 + pick(36)));
    // A schedule keeps to one or two objects at times, so that the same request comes again and
    // again, and mixes them all at others.
    const int objects = 1 + pick(int(std::size(kCallObjects)));
    for (Call& call : calls) {
        call.object = kCallObjects[pick(objects)];
        call.write = pick(2) == 0;
        call.value = pick(2) == 0 ? 1 : kRefusedValue;
        // 1 to 1000 ms, evenly over the orders of magnitude.
        call.timeoutMs =
            uint32_t(std::pow(10.0, std::uniform_real_distribution<double>(0, 3)(random)));
    }
    return calls;
}

// Runs one schedule; adds to figures. Returns false when a call ended with a frame of another
// request.
bool runSchedule(uint32_t seed, const Faults& faults, Figures& figures) {
    std::mt19937 random(seed);
    const Schedule schedule = randomSchedule(random, faults);
    std::vector<Call> calls = randomCalls(random);
    World world(schedule, random);
    AnswerLedger ledger;
    uint64_t transfer = 0;
    bool right = true;
    const auto receive = [&](const Frame& f, bool request) {
        if (request)
            ledger.noteOtherRequest(kServer, f.data(), uint8_t(f.size()));
        else
            ledger.takeAnswer(kServer, f.data());
    };
    for (Call& call : calls) {
        // A pause before the call: none (the next request goes as soon as the call returns), or
        // up to a few of its time-outs.
        if (std::uniform_int_distribution<int>(0, 1)(random) == 1) {
            const Micros pause =
                std::uniform_int_distribution<Micros>(0, 3 * Micros(call.timeoutMs) * kMs)(random);
            world.advanceTo(world.now() + pause, receive);
        }
        const Micros deadline = world.now() + (Micros(call.timeoutMs) + 1) * kMs;
        ledger.setInProgress(++transfer);
        ModelIo io(world, ledger, call, transfer, deadline, figures);
        const ExpectedAnswer first(call.write ? Step::DownloadInitiate : Step::UploadInitiate,
                                   call.object.index, call.object.subIndex);
        int refusal = 0;
        const ExchangeEnd end = runExchange(ledger, kServer, first, io, refusal);
        ledger.setInProgress(0);
        ++figures.calls;
        const bool endedByAFrame = end == ExchangeEnd::Ended && call.answerTag != 0;
        if (endedByAFrame && call.answerTag != call.request) {
            (call.succeeded ? figures.wrong : figures.wrongEnd) += 1;
            if (right) {
                ADD_FAILURE() << "seed " << seed << ": a " << (call.write ? "write" : "read")
                              << " of 0x" << std::hex << call.object.index << std::dec
                              << " (request " << call.request << ", " << call.timeoutMs << " ms) "
                              << (call.succeeded ? "succeeded" : "failed")
                              << " with the answer to request " << call.answerTag;
            }
            right = false;
        }
        if (end == ExchangeEnd::Ended && call.succeeded) {
            ++figures.successes;
            continue;
        }
        ++figures.failed;
        // Every frame the call sent answered before its deadline, its own request with success:
        // a failure the server did not cause.
        std::vector<uint32_t> sent = call.markers;
        if (call.request != 0) sent.push_back(call.request);
        const bool inTime =
            !world.refused(call.request) && std::all_of(sent.begin(), sent.end(), [&](uint32_t r) {
                const Micros at = world.answeredAt(r);
                return at >= 0 && at < deadline;
            });
        if (inTime) ++figures.failedAnsweredInTime;
    }
    return right;
}

double percent(long part, long whole) { return 100.0 * double(part) / double(whole); }

void printFigures(const char* what, const Figures& f) {
    std::printf(
        "%s: %d schedules, %ld calls, %ld succeeded, %ld failed (%.2f %%), %ld of them with every "
        "answer in time (%.3f %% of the calls); %ld wrong successes, %ld ended by another "
        "request's abort; %ld markers (%.3f a call)\n",
        what, kSchedules, f.calls, f.successes, f.failed, percent(f.failed, f.calls),
        f.failedAnsweredInTime, percent(f.failedAnsweredInTime, f.calls), f.wrong, f.wrongEnd,
        f.markers, double(f.markers) / double(f.calls));
}

struct PairingCase {
    const char* name;
    Faults faults;
    // The share of the calls, in percent, that may fail although every answer came in time. A
    // call fails so where another frame could have been its answer and no marker put it apart:
    // the markers' own answers lost or late, every marker object in the way (a like answer right
    // before its answer drops it), another master's request of the same object near its own, a
    // copy of its request answered with an abort before the answer it took. Measured: 0.09 %
    // honest, 0.14 % repeating, 0.18 % with another master, 0.9 % with copies, 1.0 % with all.
    double inTimeFailuresMost;
};

void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }

class Pairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(Pairing, EveryCallEndsWithItsOwnAnswer) {
    const PairingCase& c = GetParam();
    Figures figures;
    for (uint32_t seed = 1; seed <= uint32_t(kSchedules); ++seed)
        runSchedule(seed, c.faults, figures);
    printFigures(c.name, figures);
    EXPECT_EQ(0, figures.wrong);
    EXPECT_EQ(0, figures.wrongEnd);
    EXPECT_LE(percent(figures.failedAnsweredInTime, figures.calls), c.inTimeFailuresMost);
    // A run without successes would prove nothing.
    EXPECT_GT(figures.successes, figures.calls / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Pairing,
    ::testing::Values(PairingCase{"Honest", {false, false, false}, 0.15},
                      PairingCase{"CopiesOfAnyFrame", {true, false, false}, 1.5},
                      PairingCase{"StartsRepeating", {false, true, false}, 0.25},
                      PairingCase{"AnotherMaster", {false, false, true}, 0.4},
                      PairingCase{"AllOfThem", {true, true, true}, 1.5}),
    [](const ::testing::TestParamInfo<PairingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace revadida
