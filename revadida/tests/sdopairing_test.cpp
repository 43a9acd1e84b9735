// The pairing of SDO answers with their requests, as the client runs it (sdoexchange.h over
// answerledger.h), on a simulated clock against a model of the bus, its server, another master
// and a second copy of the library (pairingworld.h), the copies' calls judged by the frames that
// ended them (pairingclient.h).
//
// Each case runs seeded schedules of calls of 1 to 1000 ms (shorter where the other master asks
// every millisecond or so) over the objects of the calls, now and then a read of one of the four
// objects every device has, against answers 0 to 10 s late, lost requests and answers and bus
// stalls, with what the case adds: copies of frames, a server repeating its previous answer,
// another master, one that was reading before the client's adapter opened (answers to requests the
// client never heard) with the adapter closed at times, a ledger driven past the entries it keeps,
// a server silent for a spell, a status word polled by the client and another master at once,
// requests the client hands over through the raw exports, a second copy of the library opened and
// reopened at any moment and calling on its own or on one aligned schedule, stray answers nothing
// on the bus asked for, and servers that answer requests for objects they lack their own way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "pairingclient.h"
#include "pairingworld.h"

namespace revadida {
namespace {

using pairing::Burst;
using pairing::Call;
using pairing::ClientSchedule;
using pairing::Figures;
using pairing::kMs;
using pairing::Lacking;
using pairing::Micros;
using pairing::ServerPhase;
using pairing::WorldSchedule;
using PairingObject = pairing::Object;

// Under the sanitizers, which check memory and undefined behaviour ten times slower, the model runs
// seeds 1 to 10,000 of the release pass's 100,000 (the bounds below hold for both).
#if defined(VK_ADDRESS_SANITIZER) || defined(VK_THREAD_SANITIZER)
constexpr int kSchedules = 10000;
#else
constexpr int kSchedules = 100000;
#endif
constexpr uint32_t kLongestTimeoutMs = 1000;
constexpr Micros kLatestAnswer = Micros(10) * kLongestTimeoutMs * kMs;

// The objects of the calls: one whose writes of kRefusedValue are refused, one that takes any
// value, one that is read-only, and one of the communication area.
constexpr PairingObject kCallObjects[] = {
    {pairing::kMode, 0}, {0x6083, 0}, {pairing::kStatusWord, 0}, {0x1017, 0}};
// What the other master asks for: the four objects every device has and the identity's product
// code, two objects of the manufacturer's area, and the calls' objects.
constexpr PairingObject kOtherObjects[] = {
    {0x1000, 0}, {0x1018, 1}, {0x1001, 0},         {0x1018, 0}, pairing::kProductCode,
    {0x2000, 0}, {0x2001, 1}, {pairing::kMode, 0}, {0x6083, 0}, {pairing::kStatusWord, 0},
    {0x1017, 0}};
// What the client writes through the raw exports: objects that take writes.
constexpr PairingObject kWritable[] = {{pairing::kMode, 0}, {0x6083, 0}, {0x1017, 0}, {0x2000, 0}};

// What a case adds to the bus, the server and the clients.
enum Feature : unsigned {
    kCopies = 1U << 0,            // copies of any frame
    kRepeats = 1U << 1,           // the server repeats its previous answer from a moment on
    kOtherMaster = 1U << 2,       // another master asks in bursts, since before the open at times
    kOpenedAmidReads = 1U << 3,   // another master reads since before the open; the adapter closes
    kPastTheLimit = 1U << 4,      // another master asks every millisecond, the server too late
    kSilentSpell = 1U << 5,       // the server answers nothing for a spell, then on time
    kSharedPoll = 1U << 6,        // another master polls the status word the calls mostly read
    kRawRequests = 1U << 7,       // the client hands requests over through the raw exports
    kSecondCopy = 1U << 8,        // a second copy of the library, opened and reopened any time
    kAligned = 1U << 9,           // the two copies read two objects on one aligned schedule
    kStrays = 1U << 10,           // a peer sends answers nothing on the bus asked for
    kFewProbes = 1U << 11,        // the copies draw their probes from a few indices only
    kReopens = 1U << 12,          // the client's adapter is closed before some of its calls
    kHeardOnly = 1U << 13,        // every request on the bus is heard: nothing before the open
    kOwnPastTheLimit = 1U << 14,  // the client's own requests alone past a ledger's limit
};

struct Plan {
    WorldSchedule world;
    std::vector<ClientSchedule> clients{1};
};

class Draw {
public:
    explicit Draw(pairing::Random& random) : random_(random) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    Micros upTo(Micros most) { return std::uniform_int_distribution<Micros>(0, most)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    uint64_t bits() { return random_(); }
    // Evenly over the orders of magnitude from least to most.
    double spread(double least, double most) {
        return least *
               std::pow(most / least, std::uniform_real_distribution<double>(0, 1)(random_));
    }
    template <class T, size_t N>
    const T& one(const T (&all)[N]) {
        return all[size_t(pick(int(N)))];
    }

private:
    pairing::Random& random_;
};

// Lateness on every scale up to most, from none on.
ServerPhase lateOnAnyScale(Draw& draw, Micros most) {
    const Micros scales[] = {0, kMs, 10 * kMs, 100 * kMs, kLongestTimeoutMs * kMs, kLatestAnswer};
    ServerPhase phase;
    std::vector<Micros> within;
    for (const Micros s : scales)
        if (s <= most) within.push_back(s);
    phase.lateMost = draw.upTo(within[size_t(draw.pick(int(within.size())))]);
    phase.lateMin = draw.pick(2) == 0 ? phase.lateMost : draw.upTo(phase.lateMost);
    return phase;
}

std::vector<PairingObject> someOtherObjects(Draw& draw) {
    std::vector<PairingObject> objects;
    for (const PairingObject& o : kOtherObjects)
        if (draw.pick(2) == 0) objects.push_back(o);
    if (objects.empty()) objects.push_back(draw.one(pairing::kMandatory));
    return objects;
}

// The burst starts before the open, and goes on after it for a while at times.
void startBeforeTheOpen(Draw& draw, Burst& b) {
    b.from = -Micros(double(b.period) * b.requests * draw.spread(0.01, 1.5));
}

// A burst that lasts as long as the schedule: the other master's requests are made only as their
// time comes.
constexpr int kForEver = 1 << 30;

// Bursts of the other master at any rate from one request every 0.2 ms to one every 100 ms, of
// some of kOtherObjects; the first before the open too when early.
void addOtherMaster(Draw& draw, WorldSchedule& world, bool early) {
    const std::vector<PairingObject> objects = someOtherObjects(draw);
    const bool writes = draw.pick(3) == 0;
    for (int n = 1 + draw.pick(3); n > 0; --n) {
        Burst b{draw.upTo(20000 * kMs), Micros(draw.spread(200, 100 * kMs)), 1 + draw.pick(150),
                objects, writes};
        if (early) startBeforeTheOpen(draw, b);
        early = false;
        world.bursts.push_back(b);
    }
}

std::vector<Call> randomCalls(Draw& draw, int least, int most, double longestMs) {
    std::vector<Call> calls(size_t(least + draw.pick(most - least + 1)));
    // A schedule keeps to one or two objects at times, so that the same request comes again and
    // again, and mixes them all at others; at times it reads objects every device has.
    const int objects = 1 + draw.pick(int(std::size(kCallObjects)));
    const double mandatory = draw.pick(3) == 0 ? 0.2 : 0;
    for (Call& call : calls) {
        call.object = kCallObjects[draw.pick(objects)];
        call.write = draw.pick(2) == 0;
        call.value = draw.pick(2) == 0 ? 1 : pairing::kRefusedValue;
        if (draw.chance(mandatory)) {
            call.object = draw.one(pairing::kMandatory);
            call.write = false;
        }
        call.timeoutMs = uint32_t(draw.spread(1, longestMs));
        // A pause before the call: none (the next request goes as soon as the call returns), or
        // up to a few of its time-outs.
        if (draw.pick(2) == 1) call.pause = draw.upTo(3 * Micros(call.timeoutMs) * kMs);
    }
    return calls;
}

// Lost requests and answers (up to 30 %), bus stalls; copies of frames (of some or of every one)
// and a server repeating its previous answer (from the first answer on, or from any moment) where
// the case has them.
void addBusFaults(Draw& draw, unsigned features, WorldSchedule& world) {
    const double losses[] = {0, 0, 0.02, 0.1, 0.3};
    world.requestLoss = draw.one(losses);
    world.answerLoss = draw.one(losses);
    for (int n = draw.pick(4); n > 0; --n) {
        const Micros from = draw.upTo(20000 * kMs);
        world.stalls.emplace_back(from,
                                  from + draw.upTo(draw.pick(2) == 0 ? 50 * kMs : 2000 * kMs));
    }
    world.copies = (features & kCopies) != 0;
    if (world.copies) world.copyShare = draw.pick(2) == 0 ? 0.05 : 1.0;
    if ((features & kRepeats) != 0)
        world.repeatsFrom = draw.pick(2) == 0 ? 0 : draw.upTo(30000 * kMs);
}

// Short calls, so that a schedule stays cheap with a request of the other master every
// millisecond. The ledger keeps few entries, and the server answers later than any call lasts
// and than the ledger keeps requests for (twice as many are pending), up to a call of the first
// half of the schedule, then on time. Without the other master, a ledger of 2 to 8 entries that
// the client's own requests alone fill: the answers of those given up fit its later requests.
void pastTheLimit(Draw& draw, Plan& plan, bool otherMaster) {
    ClientSchedule& client = plan.clients[0];
    client.calls = randomCalls(draw, 4, 10, 30);
    client.pendingKept = otherMaster ? 16 + size_t(draw.pick(33)) : 2 + size_t(draw.pick(7));
    uint32_t longest = 0;
    for (const Call& call : client.calls) longest = std::max(longest, call.timeoutMs);
    ServerPhase& late = plan.world.phase;
    late.lateMin =
        std::max(Micros(draw.spread(1.2, 2) * longest * kMs), Micros(2 * client.pendingKept) * kMs);
    late.lateMost = Micros(draw.spread(1, 1.5) * double(late.lateMin));
    client.runsFrom = 1 + size_t(draw.pick(int(client.calls.size() / 2)));
    client.calls[client.runsFrom].phase = ServerPhase{0, draw.upTo(kMs), false};
    if (otherMaster)
        plan.world.bursts.push_back(
            {-draw.upTo(50 * kMs), kMs, kForEver, someOtherObjects(draw), draw.pick(3) == 0});
}

// The server answers on time, is silent from one call to another, and answers on time again.
void silentSpell(Draw& draw, Plan& plan) {
    ClientSchedule& client = plan.clients[0];
    client.calls = randomCalls(draw, 5, 40, kLongestTimeoutMs);
    plan.world.phase = lateOnAnyScale(draw, 10 * kMs);
    const size_t n = client.calls.size();
    const size_t from = size_t(draw.pick(int(n / 2)));
    const size_t until = std::min(n - 1, from + 1 + size_t(draw.pick(8)));
    client.calls[from].phase = ServerPhase{0, 0, true};
    client.calls[until].phase = lateOnAnyScale(draw, 5 * kMs);
    client.runsFrom = until;
    if (draw.pick(2) == 0) addOtherMaster(draw, plan.world, false);
}

// Mostly reads of the status word, which the other master polls every 1 to 20 ms; half of the
// time it polls the identity as well (every marker object of the pool).
void sharedStatusWord(Draw& draw, Plan& plan) {
    ClientSchedule& client = plan.clients[0];
    client.calls = randomCalls(draw, 5, 20, 100);
    for (Call& call : client.calls) {
        if (draw.chance(0.7)) {
            call.object = {pairing::kStatusWord, 0};
            call.write = false;
        }
    }
    plan.world.phase = lateOnAnyScale(draw, 100 * kMs);
    const auto poll = [&](std::vector<PairingObject> objects) {
        plan.world.bursts.push_back({-draw.upTo(20 * kMs), Micros(draw.spread(kMs, 20 * kMs)),
                                     kForEver, std::move(objects), false});
    };
    poll({{pairing::kStatusWord, 0}});
    if (draw.pick(2) == 0) {
        std::vector<PairingObject> identity(std::begin(pairing::kMandatory),
                                            std::end(pairing::kMandatory));
        identity.push_back(pairing::kProductCode);
        poll(identity);
    }
}

// The other master reads since before the open, half of the time the identity (every marker
// object of the pool); the adapter is closed before some of the calls, 1 ms to 2 s.
void openedAmidReads(Draw& draw, Plan& plan) {
    Burst b{0, Micros(draw.spread(200, 100 * kMs)), 1 + draw.pick(150), {}, false};
    if (draw.pick(2) == 0) {
        b.objects.assign(std::begin(pairing::kMandatory), std::end(pairing::kMandatory));
        b.objects.push_back(pairing::kProductCode);
    } else {
        b.objects = someOtherObjects(draw);
    }
    startBeforeTheOpen(draw, b);
    plan.world.bursts.push_back(b);
}

// The adapter is closed before a tenth of the calls, 1 ms to 2 s.
void addReopens(Draw& draw, std::vector<Call>& calls) {
    for (Call& call : calls)
        if (draw.chance(0.1)) call.closedFor = Micros(draw.spread(kMs, 2000 * kMs));
}

pairing::Frame rawRequest(Draw& draw) {
    if (draw.chance(0.4)) {
        const PairingObject& o = draw.one(kWritable);
        return pairing::writeOf(o, draw.pick(2) == 0 ? 1 : pairing::kRefusedValue);
    }
    return pairing::readOf(draw.one(kOtherObjects));
}

// Requests through the raw exports before a share of the calls (one or two), and during a few.
void addRawRequests(Draw& draw, std::vector<Call>& calls) {
    const double shares[] = {0.2, 0.5, 1.0};
    const double share = draw.one(shares);
    for (Call& call : calls) {
        if (draw.chance(share))
            for (int n = 1 + draw.pick(2); n > 0; --n) call.rawBefore.push_back(rawRequest(draw));
        if (draw.chance(0.15)) {
            call.rawDuring = rawRequest(draw);
            call.rawAfter = draw.upTo(Micros(call.timeoutMs) * kMs);
        }
    }
}

// A second copy of the library with calls of its own, on a free schedule: opened at any moment,
// half of the time within the first call's first milliseconds (while its probe is in flight),
// and closed and opened again before some of its calls.
void addSecondCopy(Draw& draw, unsigned features, Plan& plan) {
    ClientSchedule second;
    // Past the ledger's limit, short calls as the first copy's, to keep the schedule cheap.
    const bool pastTheLimit = (features & kPastTheLimit) != 0;
    second.calls =
        pastTheLimit ? randomCalls(draw, 4, 10, 30) : randomCalls(draw, 5, 40, kLongestTimeoutMs);
    second.pendingKept = plan.clients[0].pendingKept;
    const Micros latest = pastTheLimit ? 50 * kMs : 5000 * kMs;
    second.openAt = draw.pick(2) == 0 ? 1 + draw.upTo(5 * kMs) : draw.upTo(latest);
    // Drawing from a few probes, the copies meet at the same index often: they hear each other
    // from the start, as two copies that draw alike must for the library to tell their probes
    // apart.
    if ((features & kFewProbes) != 0) {
        second.openAt = 0;
        plan.clients.push_back(second);
        plan.world.clients = 2;
        return;
    }
    addReopens(draw, second.calls);
    plan.clients.push_back(second);
    plan.world.clients = 2;
}

// Both copies read two objects in turn, each call starting on the next multiple of one period
// (within a millisecond of the other copy's), as two tools polling on one SYNC do.
void alignedReads(Draw& draw, Plan& plan) {
    const Micros periods[] = {5 * kMs, 10 * kMs, 20 * kMs, 50 * kMs, 100 * kMs};
    const Micros period = draw.one(periods);
    plan.world.phase = lateOnAnyScale(draw, 20 * kMs);
    const PairingObject objects[] = {{pairing::kStatusWord, 0}, {pairing::kMode, 0}};
    const int calls = 10 + draw.pick(40);
    for (ClientSchedule& client : plan.clients) {
        client.alignedPeriod = period;
        client.alignJitter = kMs;
        client.calls.assign(size_t(calls), Call{});
        for (size_t i = 0; i < client.calls.size(); ++i) {
            Call& call = client.calls[i];
            call.object = objects[i % 2];
            call.timeoutMs = uint32_t(period / kMs);
        }
    }
}

// The probes of the copies where stray answers come: the lower half of the reserved range. The
// strays' aborts of the upper half stand for the probes of a copy that nobody here hears.
constexpr uint32_t kProbesBesideStrays = 0x2000;

// Stray answers at random moments within the schedule, each a frame nothing on the bus asked for
// (a request nobody here heard, although the adapters were open): answers and aborts of objects
// nobody here asks for, and aborts of probes of the reserved range that no copy here draws. Half
// of them have a second frame right behind, an answer of one of the calls' objects: the unheard
// client asked for that too, and the first frame shows that it did. One to three in the first
// 10 s, or (many) 10 to 30 in the first 30 s.
void addStrays(Draw& draw, WorldSchedule& world, bool many) {
    for (int n = many ? 10 + draw.pick(21) : 1 + draw.pick(3); n > 0; --n) {
        pairing::Stray stray;
        stray.at = draw.upTo((many ? 30000 : 10000) * kMs);
        const uint8_t commands[] = {0x43, 0x60, 0x80};
        if (draw.pick(3) == 0) {
            const auto index = uint16_t(0xC000 + kProbesBesideStrays + uint32_t(draw.pick(0x2000)));
            stray.frame = pairing::frameOf(0x80, {index, 0}, 0);
        } else {
            // Of a sub-index of its own, so that it is no copy of an earlier stray.
            const PairingObject nobodys[] = {{0x6064, 0}, {0x2002, 0}, {0x1008, 0}};
            PairingObject object = draw.one(nobodys);
            object.subIndex = uint8_t(world.strays.size());
            stray.frame = pairing::frameOf(draw.one(commands), object, 0);
        }
        world.strays.push_back(stray);
        if (draw.pick(2) == 0) continue;
        pairing::Stray behind;
        behind.at = stray.at + 130;  // a frame's time on the bus
        behind.frame = pairing::frameOf(draw.one(commands), draw.one(kCallObjects), 0);
        world.strays.push_back(behind);
    }
}

// Seeds of their own for each copy's probes; with kFewProbes, both draw from 4 to 16 indices.
void seedProbes(Draw& draw, unsigned features, Plan& plan) {
    uint32_t indices = (features & kStrays) != 0 ? kProbesBesideStrays : 0;
    if ((features & kFewProbes) != 0) indices = uint32_t(4 + draw.pick(13));
    for (ClientSchedule& client : plan.clients) {
        client.probeSeed = draw.bits();
        if (indices != 0) client.probeIndices = indices;
    }
}

Plan randomPlan(pairing::Random& random, unsigned features, Lacking lacking) {
    Draw draw(random);
    Plan plan;
    plan.world.lacking = lacking;
    addBusFaults(draw, features, plan.world);
    // Another master in every schedule of its cases; beside the raw requests, in half of them.
    const bool otherMaster =
        (features & kOtherMaster) != 0 || ((features & kRawRequests) != 0 && draw.pick(2) == 0);
    if (otherMaster)
        addOtherMaster(draw, plan.world, (features & kHeardOnly) == 0 && draw.pick(3) == 0);
    ClientSchedule& client = plan.clients[0];
    if ((features & (kPastTheLimit | kOwnPastTheLimit)) != 0) {
        pastTheLimit(draw, plan, (features & kPastTheLimit) != 0);
    } else if ((features & kSilentSpell) != 0) {
        silentSpell(draw, plan);
    } else if ((features & kSharedPoll) != 0) {
        sharedStatusWord(draw, plan);
    } else if ((features & kAligned) == 0) {
        client.calls = randomCalls(draw, 5, 40, kLongestTimeoutMs);
        plan.world.phase = lateOnAnyScale(draw, kLatestAnswer);
    }
    if ((features & kOpenedAmidReads) != 0) openedAmidReads(draw, plan);
    if ((features & (kOpenedAmidReads | kReopens)) != 0) addReopens(draw, plan.clients[0].calls);
    if ((features & kRawRequests) != 0) addRawRequests(draw, plan.clients[0].calls);
    if ((features & kSecondCopy) != 0) addSecondCopy(draw, features, plan);
    if ((features & kAligned) != 0) alignedReads(draw, plan);
    if ((features & kStrays) != 0) addStrays(draw, plan.world, (features & kFewProbes) != 0);
    seedProbes(draw, features, plan);
    return plan;
}

// Runs one schedule; adds to figures.
void runSchedule(uint32_t seed, unsigned features, Lacking lacking, Figures& figures) {
    pairing::Random random(seed);
    const Plan plan = randomPlan(random, features, lacking);
    pairing::World world(plan.world, random);
    pairing::runClients(plan.clients, world, seed, figures);
}

double percent(long part, long whole) { return 100.0 * double(part) / double(whole); }

void printFigures(const char* what, const Figures& f) {
    std::printf(
        "%s: %d schedules, %ld calls, %ld succeeded, %ld failed (%.2f %%), %ld of them with every "
        "answer in time (%.3f %% of the calls); %ld wrong successes, %ld ended by another "
        "request's answer; %.3f markers a call, %.4f probes a call; %ld shared reads took the "
        "answer of another client's read heard after theirs; %ld transfers took a second answer; "
        "%ld copies served without probes; "
        "longest run of calls failed in time %zu (seed %u)\n",
        what, kSchedules, f.calls, f.successes, f.failed, percent(f.failed, f.calls),
        f.failedAnsweredInTime, percent(f.failedAnsweredInTime, f.calls), f.wrong, f.wrongEnd,
        double(f.markers) / double(f.calls), double(f.probes) / double(f.calls), f.sharedReads,
        f.takenTwice, f.withoutProbes, f.longestRun, f.longestRunSeed);
}

struct PairingCase {
    const char* name;
    unsigned features;
    Lacking lacking;
    // The share of the calls, in percent, that may fail although every answer came in time. A
    // call fails so where another frame could have been its answer and no marker put it apart:
    // the markers' own answers lost or late, every marker object in the way (a like answer right
    // before its answer drops it), another client's request of the same object or of the
    // marker's near its own, a copy of its request answered before the answer it took, a pair of
    // probes not both answered while unknown answers are owed. Each bound is the share measured
    // over seeds 1 to 100,000 (or 1 to 10,000, where more) times 1.3, rounded up; 0.001 at least.
    double inTimeFailuresMost;
    // The longest run of such calls one after the other, over each copy's calls, or from the call
    // on which the server answers on time again where a case holds it late or silent: the run
    // measured, and one more.
    size_t longestRunMost;
    // The share of the calls, in percent, that succeed at the least: a run without successes
    // would prove nothing. Half the share measured, rounded down.
    double successesLeast;
    // Wrong successes, and calls ended by another request's answer, at the most: none but where
    // a server served without probes meets a client the library did not hear (the residual of
    // docs/sdo-timeouts.md), the count measured times 1.3.
    long wrongMost = 0;
};

void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }

class Pairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(Pairing, EveryCallEndsWithItsOwnAnswer) {
    const PairingCase& c = GetParam();
    Figures figures;
    if (const char* one = std::getenv("PAIRING_SEED")) {
        runSchedule(uint32_t(std::atoi(one)), c.features, c.lacking, figures);
        return;
    }
    for (uint32_t seed = 1; seed <= uint32_t(kSchedules); ++seed)
        runSchedule(seed, c.features, c.lacking, figures);
    printFigures(c.name, figures);
    EXPECT_EQ(0, figures.takenTwice) << figures.firstWrong;
    EXPECT_LE(figures.wrong, c.wrongMost) << figures.firstWrong;
    EXPECT_LE(figures.wrongEnd, c.wrongMost) << figures.firstWrong;
    EXPECT_LE(percent(figures.failedAnsweredInTime, figures.calls), c.inTimeFailuresMost);
    EXPECT_LE(figures.longestRun, c.longestRunMost);
    EXPECT_GE(percent(figures.successes, figures.calls), c.successesLeast);
}

constexpr size_t kAnyRun = SIZE_MAX;
constexpr unsigned kAllOfThem = kCopies | kRepeats | kOtherMaster | kRawRequests;
constexpr Lacking kAsAsked = Lacking::AsAsked;

// Beside each case: the shares failed in time and succeeded, and the longest run, measured.
// Servers that leave requests for objects they lack unanswered are not served while unknown answers
// may be owed (docs/sdo-timeouts.md): no call succeeds there, and none may end with another
// request's answer.
INSTANTIATE_TEST_SUITE_P(
    Servers, Pairing,
    ::testing::Values(
        PairingCase{"Honest", 0, kAsAsked, 0.001, 1, 17},                          // 0, 35.8 %, 0
        PairingCase{"CopiesOfAnyFrame", kCopies, kAsAsked, 0.001, 1, 18},          // 0, 36.7 %, 0
        PairingCase{"StartsRepeating", kRepeats, kAsAsked, 0.001, 1, 18},          // 0, 36.3 %, 0
        PairingCase{"AnotherMaster", kOtherMaster, kAsAsked, 0.030, 3, 18},        // 0.023, 36.0, 2
        PairingCase{"AllOfThem", kAllOfThem, kAsAsked, 0.098, 3, 17},              // 0.075, 35.2, 2
        PairingCase{"OpenedAmidReads", kOpenedAmidReads, kAsAsked, 0.024, 2, 17},  // 0.018, 34.7, 1
        PairingCase{"PastTheLimit", kPastTheLimit, kAsAsked, 0.221, 3, 4},         // 0.170, 8.0, 2
        // The client's own requests alone past the limit: an entry given up owes unknown answers.
        PairingCase{"OwnRequestsPastTheLimit", kOwnPastTheLimit, kAsAsked, 4.001, 9,
                    10},                                                         // 3.077, 21.9, 8
        PairingCase{"SilentSpell", kSilentSpell, kAsAsked, 0.003, 3, 24},        // 0.002, 49.0, 2
        PairingCase{"SharedStatusWord", kSharedPoll, kAsAsked, 0.271, 2, 26},    // 0.208, 53.4, 1
        PairingCase{"RawRequests", kRawRequests, kAsAsked, 0.068, 3, 17},        // 0.052, 34.9, 2
        PairingCase{"StrayFrames", kStrays | kReopens, kAsAsked, 0.146, 3, 17},  // 0.112, 34.1, 2
        PairingCase{"SecondCopy", kSecondCopy | kReopens, kAsAsked, 0.127, 3,
                    17},  // 0.097, 34.2, 2
        PairingCase{"SecondCopyAligned", kSecondCopy | kAligned, kAsAsked, 0.465, 2,
                    38},  // 0.357, 76.5, 1
        PairingCase{"SecondCopyAmidAll", kSecondCopy | kReopens | kAllOfThem, kAsAsked, 0.257, 4,
                    17},  // 0.197, 35.0, 3
        PairingCase{"SecondCopyPastTheLimit", kSecondCopy | kPastTheLimit, kAsAsked, 0.377, 4,
                    7},  // 0.290 (of 10,000), 14.4, 3
        // Two copies drawing their probes from 4 to 16 indices meet at one often: a pair of
        // probes either copy asked for is neither's alone. Bound at 1.1 times the share: a copy
        // that kept the other's answered probes from its own draws fails 9.6 % in time.
        PairingCase{"FewProbes", kSecondCopy | kFewProbes | kStrays, kAsAsked, 8.576, 33,
                    14},  // 7.796 (of 10,000), 28.0, 32
        PairingCase{"ProbesNamingSubIndexZero", kOtherMaster | kSecondCopy | kReopens,
                    Lacking::SubIndexZero, 0.155, 3, 17},  // 0.119 (of 10,000), 34.7, 2
        // Served without probes, calls fail while unknown answers are owed and the other master
        // reads every object of the pool. Every request of the other master is heard: one the
        // library did not hear may have the answer of its marker of the pool (the residual of
        // docs/sdo-timeouts.md). Bound at 1.05 times the share: with no marker of the pool while
        // every object is named, 9.5 % fail in time.
        PairingCase{"ProbesOfZeroMultiplexer", kOtherMaster | kHeardOnly | kStrays | kSilentSpell,
                    Lacking::ZeroMultiplexer, 9.198, 28, 19},  // 8.760, 38.2, 27
        // Beside a second copy, reopened at any moment, the pool marker's answer may be one the
        // other copy asked for while the library's adapter was closed.
        PairingCase{"ProbesOfZeroMultiplexerBesideACopy", kSecondCopy | kReopens,
                    Lacking::ZeroMultiplexer, 100, kAnyRun, 13, 101},  // wrong 77, ended 46
        PairingCase{"ProbesOfShiftedMultiplexer", kOtherMaster | kSecondCopy | kReopens | kStrays,
                    Lacking::ShiftedMultiplexer, 0.286, 3, 17},  // 0.220 (of 10,000), 34.3, 2
        PairingCase{"ProbesUnanswered", kCopies | kRepeats, Lacking::NoAnswer, 100, kAnyRun, 0}),
    [](const ::testing::TestParamInfo<PairingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace revadida
