// The pairing of SDO answers with their requests, as the client runs it (sdoexchange.h over
// answerledger.h), on a simulated clock against a model of the bus and an honest server: it
// answers every request it hears once, in the order it heard them, however late. The bus keeps
// its own order: a request reaches the bus 0.02 to 1 ms after the client handed it over, and
// every frame on the bus reaches the client 0.02 to 1 ms after it was there, in bus order, so the
// client's order of hand-overs and receipts is not the bus order. Seeded random schedules mix
// reads and writes of three objects (writes of one value refused, one object read-only), calls
// of 1 to 1000 ms, pauses between them, answers up to ten times the longest time-out late,
// requests and answers lost, and stalls of the bus that hold every frame back; the server sends
// a copy of an answer right behind it on the bus (now and then behind a few frames of higher
// priority; before any request that comes after the answer), of some answers or of every one,
// or repeats its previous answer before each new one. A call that returns success must hold its
// own request's answer, and a call that an abort ends its own request's abort: every answer
// carries the number of the request it answers in its last four bytes (a read's value, reserved
// bytes of a write's confirmation, an abort's code), so a frame of any other request is seen.
// The client acts between any two frames it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ostream>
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
constexpr uint32_t kLongestTimeoutMs = 1000;
constexpr Micros kLatestAnswer = Micros(10) * kLongestTimeoutMs * kMs;
constexpr int kSchedules = 100000;
const AnswerLedger::Server kServer{0, 1};

// The objects of the calls: one whose writes of kRefusedValue are refused, one that takes any
// value, one that is read-only.
constexpr uint16_t kMode = 0x6060;
constexpr uint16_t kAcceleration = 0x6083;
constexpr uint16_t kStatusWord = 0x6041;
constexpr uint16_t kObjects[] = {kMode, kAcceleration, kStatusWord};
constexpr uint8_t kRefusedValue = 99;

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

// What the server sends besides its answers.
enum class Extras {
    None,
    SomeCopies,  // a copy right behind some of its answers
    EveryCopy,   // a copy right behind every answer
    Repeats,     // its previous answer again before each new one
};

struct Schedule {
    Extras extras = Extras::None;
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
    long ofThemAllNamed = 0;        // of those, with a marker whose object an owed request named
};

AnswerLedger::TimePoint timeOf(Micros t) {
    return AnswerLedger::TimePoint{} + std::chrono::microseconds(t);
}

// A frame of 8 data bytes takes this long on a 1000 kbit/s bus.
constexpr Micros kFrameTime = 130;

// The bus, the server and the client's side of one schedule.
class World {
public:
    World(const Schedule& schedule, std::mt19937& random) : s_(schedule), random_(random) {}

    Micros now() const { return now_; }

    // The client hands frame over to its adapter now; the number of the request.
    uint32_t send(const Frame& frame) {
        const uint32_t number = ++requests_;
        Micros onBus = std::max(later(now_ + delay()), lastRequestOnBus_ + kFrameTime);
        // A copy wins the bus over a request waiting behind its original.
        for (const auto& [original, copy] : copies_)
            if (onBus > original && onBus <= copy) onBus = copy + kFrameTime;
        lastRequestOnBus_ = onBus;
        if (!chance(s_.requestLoss)) serve(frame, number, onBus);
        return number;
    }

    // The next frame reaches the client if it comes before deadline: take() judges it. Whether
    // one came.
    template <class Take>
    bool deliverNext(Micros deadline, Take take) {
        if (inFlight_.empty() || inFlight_.front().at >= deadline) return false;
        now_ = std::max(now_, inFlight_.front().at);
        const Frame frame = inFlight_.front().frame;
        inFlight_.pop_front();
        take(frame);
        return true;
    }

    template <class Take>
    void advanceTo(Micros t, Take take) {
        while (deliverNext(t, take)) {
        }
        now_ = std::max(now_, t);
    }

    // When the answer to request number reached the client (-1: never).
    Micros answeredAt(uint32_t number) const {
        return number < answeredAt_.size() ? answeredAt_[number] : -1;
    }
    bool refused(uint32_t number) const { return number < refused_.size() && refused_[number]; }

private:
    struct InFlight {
        Micros at;  // when it reaches the client
        Frame frame;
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

    // The server's frame is on the bus at onBus (or lost there): it reaches the client after it,
    // in bus order.
    void put(const Frame& frame, Micros onBus, bool lost) {
        lastOnBus_ = onBus;
        if (lost) return;
        const Micros at = std::max(later(onBus + delay()), lastAtClient_);
        lastAtClient_ = at;
        inFlight_.push_back({at, frame});
    }

    // The server acts on the request at once and answers in the order it heard its requests.
    void serve(const Frame& request, uint32_t number, Micros heard) {
        const uint16_t index = indexOf(request);
        Frame answer;
        bool refused = false;
        if (specifier(request) == CO_SDO_CCS_DOWNLOAD_INIT) {
            refused = index == kStatusWord || (index == kMode && request[4] == kRefusedValue);
            answer = refused ? frameOf(0x80, index, request[3], number)
                             : frameOf(0x60, index, request[3], number);
        } else {
            answer = frameOf(0x43, index, request[3], number);
        }
        Micros leaves = later(std::max(heard + lateness(), lastOnBus_ + kFrameTime));
        if (s_.extras == Extras::Repeats && sentBefore_) {
            put(previous_, leaves, chance(s_.answerLoss));
            leaves = later(leaves + kFrameTime);
        }
        const bool lost = chance(s_.answerLoss);
        put(answer, leaves, lost);
        previous_ = answer;
        sentBefore_ = true;
        if (lost) return;
        if (answeredAt_.size() <= number) {
            answeredAt_.resize(number + 1, -1);
            refused_.resize(number + 1, false);
        }
        answeredAt_[number] = inFlight_.back().at;
        refused_[number] = refused;
        if (s_.extras == Extras::EveryCopy || (s_.extras == Extras::SomeCopies && chance(0.05))) {
            // Right behind it, or now and then behind a few frames of higher priority.
            const Micros behind =
                kFrameTime *
                (chance(0.2) ? std::uniform_int_distribution<Micros>(2, 5)(random_) : 1);
            const Micros copyOnBus = later(leaves + behind);
            copies_.emplace_back(leaves, copyOnBus);
            put(answer, copyOnBus, false);
        }
    }

    const Schedule& s_;
    std::mt19937& random_;
    Micros now_ = 0;
    uint32_t requests_ = 0;
    Micros lastRequestOnBus_ = 0;
    Micros lastOnBus_ = 0;
    Micros lastAtClient_ = 0;
    Frame previous_{};
    bool sentBefore_ = false;
    std::vector<std::pair<Micros, Micros>> copies_;  // an original and its copy on the bus
    std::deque<InFlight> inFlight_;
    std::vector<Micros> answeredAt_;
    std::vector<bool> refused_;
};

struct Call {
    bool write = false;
    uint16_t index = 0;
    uint8_t value = 0;
    uint32_t timeoutMs = 0;
    // What happened.
    uint32_t request = 0;  // its first request's number (0: none sent)
    std::vector<uint32_t> markers;
    bool markerOfAnObjectOwed = false;  // a marker went whose object an owed request named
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
    AnswerLedger::TimePoint now() const { return timeOf(world_.now()); }
    bool maySend() const { return true; }

    bool sendMarker(const ExpectedAnswer& marker, bool confirming) {
        call_.markerOfAnObjectOwed |= ledger_.owesObject(kServer, marker);
        call_.markers.push_back(world_.send(frameOf(0x40, marker.index(), marker.subIndex(), 0)));
        ledger_.noteMarker(kServer, marker, confirming);
        ++figures_.markers;
        return true;
    }

    int start() {
        const uint8_t command = call_.write ? 0x2F : 0x40;
        const Frame request = frameOf(command, call_.index, 0, call_.write ? call_.value : 0);
        call_.request = world_.send(request);
        ExpectedAnswer expected;
        ExpectedAnswer::of(request.data(), call_.index, 0, expected);
        ledger_.noteRequest(kServer, expected, transfer_);
        active_ = true;
        return 0;
    }

    void fail() { end(false, 0); }

    template <class Ready>
    bool waitUntil(Ready ready) {
        for (;;) {
            if (world_.now() >= deadline_) return false;
            if (ready()) return true;
            if (!world_.deliverNext(deadline_, [this](const Frame& f) { take(f); }))
                world_.advanceTo(deadline_, [this](const Frame& f) { take(f); });
        }
    }

    bool ended() const { return call_.ended; }

    // What the receive thread does with a frame: the ledger's verdict, and the stack's end of the
    // transfer when the frame reaches it.
    void take(const Frame& frame) {
        switch (ledger_.takeAnswer(kServer, frame.data(), now())) {
            case AnswerLedger::Verdict::Deliver:
                stackTakes(frame);
                break;
            case AnswerLedger::Verdict::Confirmed:
                stackTakes(ledger_.confirmed());
                break;
            case AnswerLedger::Verdict::Lost:
                end(false, 0);
                break;
            default:
                break;
        }
    }

private:
    void stackTakes(const Frame& frame) {
        if (!active_ || call_.ended) return;
        end(specifier(frame) != CO_SDO_CS_ABORT, tagOf(frame));
    }
    void end(bool succeeded, uint32_t tag) {
        call_.ended = true;
        call_.succeeded = succeeded;
        call_.answerTag = tag;
    }

    World& world_;
    AnswerLedger& ledger_;
    Call& call_;
    const uint64_t transfer_;
    const Micros deadline_;
    Figures& figures_;
    bool active_ = false;
};

Schedule randomSchedule(std::mt19937& random, Extras extras) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto upTo = [&](Micros most) {
        return std::uniform_int_distribution<Micros>(0, most)(random);
    };
    Schedule s;
    s.extras = extras;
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
    return s;
}

std::vector<Call> randomCalls(std::mt19937& random) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Call> calls(size_t(5 + pick(36)));
    // A schedule keeps to one or two objects at times, so that the same request comes again and
    // again, and mixes all three at others.
    const int objects = 1 + pick(3);
    for (Call& call : calls) {
        call.index = kObjects[pick(objects)];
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
bool runSchedule(uint32_t seed, Extras extras, Figures& figures) {
    std::mt19937 random(seed);
    const Schedule schedule = randomSchedule(random, extras);
    std::vector<Call> calls = randomCalls(random);
    World world(schedule, random);
    AnswerLedger ledger;
    uint64_t transfer = 0;
    bool right = true;
    for (Call& call : calls) {
        // A pause before the call: none (the next request goes as soon as the call returns), or
        // up to a few of its time-outs.
        if (std::uniform_int_distribution<int>(0, 1)(random) == 1) {
            const Micros pause =
                std::uniform_int_distribution<Micros>(0, 3 * Micros(call.timeoutMs) * kMs)(random);
            world.advanceTo(world.now() + pause, [&](const Frame& f) {
                ledger.takeAnswer(kServer, f.data(), timeOf(world.now()));
            });
        }
        const Micros deadline = world.now() + (Micros(call.timeoutMs) + 1) * kMs;
        ledger.setInProgress(++transfer);
        ModelIo io(world, ledger, call, transfer, deadline, figures);
        const ExpectedAnswer first(call.write ? Step::DownloadInitiate : Step::UploadInitiate,
                                   call.index, 0);
        int refusal = 0;
        const ExchangeEnd end = runExchange(ledger, kServer, first, io, refusal);
        ledger.setInProgress(0);
        ++figures.calls;
        const bool endedByAFrame = end == ExchangeEnd::Ended && call.answerTag != 0;
        if (endedByAFrame && call.answerTag != call.request) {
            (call.succeeded ? figures.wrong : figures.wrongEnd) += 1;
            if (right) {
                ADD_FAILURE() << "seed " << seed << ": a " << (call.write ? "write" : "read")
                              << " of 0x" << std::hex << call.index << std::dec << " (request "
                              << call.request << ", " << call.timeoutMs << " ms) "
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
        // Every frame the call sent, answered before its deadline, its own request with success:
        // a failure the server did not cause.
        std::vector<uint32_t> sent = call.markers;
        if (call.request != 0) sent.push_back(call.request);
        const bool inTime =
            !world.refused(call.request) && std::all_of(sent.begin(), sent.end(), [&](uint32_t r) {
                const Micros at = world.answeredAt(r);
                return at >= 0 && at < deadline;
            });
        if (!inTime) continue;
        ++figures.failedAnsweredInTime;
        figures.ofThemAllNamed += call.markerOfAnObjectOwed ? 1 : 0;
    }
    return right;
}

void printFigures(const char* what, const Figures& f) {
    std::printf(
        "%s: %d schedules, %ld calls, %ld succeeded, %ld failed (%.2f %%), %ld of them with every "
        "answer in time (%ld with a marker of an object owed); %ld wrong successes, %ld ended by "
        "another request's abort; %ld markers (%.2f a call)\n",
        what, kSchedules, f.calls, f.successes, f.failed,
        100.0 * double(f.failed) / double(f.calls), f.failedAnsweredInTime, f.ofThemAllNamed,
        f.wrong, f.wrongEnd, f.markers, double(f.markers) / double(f.calls));
}

struct Server {
    const char* name;
    Extras extras;
};

void PrintTo(const Server& server, std::ostream* os) { *os << server.name; }

class Pairing : public ::testing::TestWithParam<Server> {};

TEST_P(Pairing, EveryCallEndsWithItsOwnAnswer) {
    Figures figures;
    for (uint32_t seed = 1; seed <= uint32_t(kSchedules); ++seed)
        runSchedule(seed, GetParam().extras, figures);
    printFigures(GetParam().name, figures);
    EXPECT_EQ(0, figures.wrong);
    EXPECT_EQ(0, figures.wrongEnd);
    // A call fails only when the server failed it (or every marker object was owed).
    EXPECT_EQ(figures.ofThemAllNamed, figures.failedAnsweredInTime);
    // A run without successes would prove nothing.
    EXPECT_GT(figures.successes, figures.calls / 4);
}

INSTANTIATE_TEST_SUITE_P(Servers, Pairing,
                         ::testing::Values(Server{"Honest", Extras::None},
                                           Server{"SomeCopies", Extras::SomeCopies},
                                           Server{"CopyBehindEveryAnswer", Extras::EveryCopy},
                                           Server{"RepeatsItsPreviousAnswer", Extras::Repeats}),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace revadida
