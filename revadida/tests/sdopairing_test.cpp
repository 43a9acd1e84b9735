// The pairing of SDO answers with their requests, as the client runs it (sdoexchange.h over
// answerledger.h), on a simulated clock against a model of an honest server: it answers every
// request it hears once, in the order it heard them, however late. Seeded random schedules mix
// reads and writes of three objects (writes of one value refused, one object read-only), calls
// of 1 to 1000 ms, pauses between them, answers up to ten times the longest time-out late,
// requests and answers lost, and stalls of the bus that hold every frame back. A call that
// returns success must hold its own request's answer: every answer carries the number of the
// request it answers in its last four bytes (a read's value, reserved bytes of a write's
// confirmation), so a value or confirmation of any other request is seen. Frames reach the
// client one at a time, the client acting between any two (after a stall as well); run again
// with a copy of every answer right behind it, reaching the client with its original (before the
// call that the original completed returns).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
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

struct Schedule {
    bool copies = false;
    Micros lateMin = 0;  // each answer leaves between the two after its request was heard
    Micros lateMost = 0;
    Micros transitMost = 0;  // the bus time of a frame, at most, each way
    double requestLoss = 0;
    double answerLoss = 0;
    std::vector<std::pair<Micros, Micros>> stalls;  // the bus stands still from, until
};

struct Figures {
    long calls = 0;
    long successes = 0;
    long failed = 0;
    long wrong = 0;
    long markers = 0;
    long failedAnsweredInTime = 0;  // failed although every frame it sent was answered in time
};

// The bus, the server and the client's side of one schedule.
class World {
public:
    World(const Schedule& schedule, std::mt19937& random) : s_(schedule), random_(random) {}

    Micros now() const { return now_; }

    // Sends frame to the server; the number of the request.
    uint32_t send(const Frame& frame) {
        const uint32_t number = ++requests_;
        const Micros arrival = std::max(later(now_ + transit()), lastAtServer_);
        lastAtServer_ = arrival;
        if (!chance(s_.requestLoss)) serve(frame, number, arrival);
        return number;
    }

    // The next frame reaches the client if it comes before deadline, a copy of it with it: take()
    // judges each. Whether one came.
    template <class Take>
    bool deliverNext(Micros deadline, Take take) {
        if (inFlight_.empty() || inFlight_.front().at >= deadline) return false;
        now_ = std::max(now_, inFlight_.front().at);
        do {
            const Frame frame = inFlight_.front().frame;
            inFlight_.pop_front();
            take(frame);
        } while (!inFlight_.empty() && inFlight_.front().copy);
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
        Micros at;
        Frame frame;
        bool copy;  // right behind the frame before it
    };

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    Micros transit() { return std::uniform_int_distribution<Micros>(0, s_.transitMost)(random_); }
    Micros lateness() {
        return std::uniform_int_distribution<Micros>(s_.lateMin, s_.lateMost)(random_);
    }
    // A frame due within a stall moves when the stall ends.
    Micros later(Micros t) const {
        for (const auto& [from, until] : s_.stalls)
            if (t >= from && t < until) t = until;
        return t;
    }

    // The server acts on the request at once and answers in the order it heard its requests.
    void serve(const Frame& request, uint32_t number, Micros heard) {
        const uint16_t index = indexOf(request);
        Frame answer;
        bool refused = false;
        if (specifier(request) == CO_SDO_CCS_DOWNLOAD_INIT) {
            refused = index == kStatusWord || (index == kMode && request[4] == kRefusedValue);
            answer = refused ? frameOf(0x80, index, request[3], 0x06090030u)
                             : frameOf(0x60, index, request[3], number);
        } else {
            answer = frameOf(0x43, index, request[3], number);
        }
        const Micros leaves = std::max(heard + lateness(), lastLeft_);
        lastLeft_ = leaves;
        if (chance(s_.answerLoss)) return;
        const Micros arrives = std::max(later(leaves + transit()), lastAtClient_);
        lastAtClient_ = arrives;
        if (answeredAt_.size() <= number) {
            answeredAt_.resize(number + 1, -1);
            refused_.resize(number + 1, false);
        }
        answeredAt_[number] = arrives;
        refused_[number] = refused;
        // Frames in flight are kept in order of arrival (answers leave in order).
        inFlight_.push_back({arrives, answer, false});
        if (s_.copies) inFlight_.push_back({arrives, answer, true});
    }

    const Schedule& s_;
    std::mt19937& random_;
    Micros now_ = 0;
    uint32_t requests_ = 0;
    Micros lastAtServer_ = 0;
    Micros lastLeft_ = 0;
    Micros lastAtClient_ = 0;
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
    bool ended = false;
    bool succeeded = false;
    uint32_t answerTag = 0;  // of the frame that ended it with success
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

    bool sendMarker(const ExpectedAnswer& marker, bool confirming) {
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
        switch (ledger_.takeAnswer(kServer, frame.data())) {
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

Schedule randomSchedule(std::mt19937& random, bool copies) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto upTo = [&](Micros most) {
        return std::uniform_int_distribution<Micros>(0, most)(random);
    };
    Schedule s;
    s.copies = copies;
    // Lateness on every scale, from none to ten times the longest time-out.
    const Micros scales[] = {0, kMs, 10 * kMs, 100 * kMs, kLongestTimeoutMs * kMs, kLatestAnswer};
    const Micros most = upTo(scales[pick(int(std::size(scales)))]);
    s.lateMost = most;
    s.lateMin = pick(2) == 0 ? most : upTo(most);
    s.transitMost = upTo(300);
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

// Runs one schedule; adds to figures. Returns false when a call succeeded without its own answer.
bool runSchedule(uint32_t seed, bool copies, Figures& figures) {
    std::mt19937 random(seed);
    const Schedule schedule = randomSchedule(random, copies);
    std::vector<Call> calls = randomCalls(random);
    World world(schedule, random);
    AnswerLedger ledger;
    uint64_t transfer = 0;
    bool right = true;
    for (Call& call : calls) {
        // A pause before the call: none, or up to a few of its time-outs.
        if (std::uniform_int_distribution<int>(0, 1)(random) == 1) {
            const Micros pause =
                std::uniform_int_distribution<Micros>(0, 3 * Micros(call.timeoutMs) * kMs)(random);
            world.advanceTo(world.now() + pause,
                            [&](const Frame& f) { ledger.takeAnswer(kServer, f.data()); });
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
        const bool succeeded = end == ExchangeEnd::Ended && call.succeeded;
        if (!succeeded) {
            ++figures.failed;
            // Every frame the call sent, answered before its deadline, its own request with
            // success: a failure the server did not cause.
            std::vector<uint32_t> sent = call.markers;
            if (call.request != 0) sent.push_back(call.request);
            const bool inTime = !world.refused(call.request) &&
                                std::all_of(sent.begin(), sent.end(), [&](uint32_t r) {
                                    const Micros at = world.answeredAt(r);
                                    return at >= 0 && at < deadline;
                                });
            figures.failedAnsweredInTime += inTime ? 1 : 0;
            continue;
        }
        ++figures.successes;
        if (call.answerTag != call.request) {
            ++figures.wrong;
            if (right) {
                ADD_FAILURE() << "seed " << seed << (copies ? " with copies" : "") << ": a "
                              << (call.write ? "write" : "read") << " of 0x" << std::hex
                              << call.index << std::dec << " (request " << call.request << ", "
                              << call.timeoutMs << " ms) succeeded with the answer to request "
                              << call.answerTag;
            }
            right = false;
        }
    }
    return right;
}

void printFigures(const char* what, const Figures& f) {
    std::printf(
        "%s: %d schedules, %ld calls, %ld succeeded, %ld failed (%.2f %%), %ld of them with every "
        "answer in time; %ld wrong successes; %ld markers (%.2f a call)\n",
        what, kSchedules, f.calls, f.successes, f.failed,
        100.0 * double(f.failed) / double(f.calls), f.failedAnsweredInTime, f.wrong, f.markers,
        double(f.markers) / double(f.calls));
}

class Pairing : public ::testing::TestWithParam<bool /* copies */> {};

TEST_P(Pairing, NoCallSucceedsWithAnotherRequestsAnswer) {
    const bool copies = GetParam();
    Figures figures;
    for (uint32_t seed = 1; seed <= uint32_t(kSchedules); ++seed)
        runSchedule(seed, copies, figures);
    printFigures(copies ? "copies behind every answer" : "honest server", figures);
    EXPECT_EQ(0, figures.wrong);
    // A run without successes would prove nothing.
    EXPECT_GT(figures.successes, figures.calls / 4);
}

INSTANTIATE_TEST_SUITE_P(Servers, Pairing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "CopiesBehindAnswers" : "Honest";
                         });

}  // namespace
}  // namespace revadida
