/*
 * Runs one plan of mode-of-operation writes against the simulated joint and judges the result.
 * runTaggedWrites sets the joint's delay and faults. It gives each call a time-out and a value
 * that alternates between one the joint takes and one it refuses, and arms any stalls on the bus
 * log. It then makes the calls while the library log tags each hand-over with its call, and waits
 * for the answers. The results fill a TaggedRun: bus requests and answers paired by index with
 * repeats dropped, the library's arrival times, and which call sent which request. judgeCalls
 * reads that run through carriesOwn and waitedInVain and returns how many calls succeeded.
 */
#include "taggedwrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

#include "librarysdolog.h"
#include "revadidabench.h"

namespace revadidatest {
namespace {

using std::chrono::milliseconds;

// Modes the joint takes, and values it refuses (0x06090030); each list names kTagCycle / 2 calls.
constexpr int8_t kAcceptedValues[] = {1, 3, 4, 7, 8, 9, 10, 11, 0, -2, -3, -4};
constexpr int8_t kRefusedValues[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// Calls alternate taken and refused values, so a cycle is 24 calls: call 5 has tag 5, odd, so it
// writes kRefusedValues[2], 22; call 29 has the same tag.
constexpr size_t kTagCycle = 2 * std::size(kAcceptedValues);
static_assert(std::size(kAcceptedValues) == std::size(kRefusedValues),
              "one refused value per accepted one");
// A stall starts this long before the stalled request's answer is due, so that it holds that
// answer back.
constexpr milliseconds kStallLead{4};

// A range only when the most exceeds the least: (20, 30) gives "20 30", while (20, 0) and (20, 20)
// give "20".
std::string delayText(uint32_t delayMs, uint32_t delayMostMs) {
    return delayMostMs > delayMs ? std::to_string(delayMs) + " " + std::to_string(delayMostMs)
                                 : std::to_string(delayMs);
}

// A failed ASSERT here returns only from this helper, so runTaggedWrites checks HasFatalFailure
// after its first controls.
void control(RevadidaBench& bench, const std::string& command) {
    const std::string reply = bench.sim().control("joint bus=0 node=1 " + command);
    ASSERT_EQ(0u, reply.rfind("ok", 0)) << command << ": " << reply;
}

void setDelay(RevadidaBench& bench, const std::string& delay) {
    control(bench, "sdo-delay " + delay);
}

// Leaves out of answers (frames, or entries carrying them) each one just like the one before it.
template <class Entry, class Frame>
std::vector<Entry> withoutAgain(const std::vector<Entry>& answers, Frame frameOf) {
    // Each entry is compared with the entry before it in answers, not with the last one kept, and
    // only neighbours count: A, A, B, A keeps A, B, A.
    std::vector<Entry> kept;
    for (size_t k = 0; k < answers.size(); ++k) {
        const uint8_t* data = frameOf(answers[k]);
        if (k > 0 && std::equal(data, data + 8, frameOf(answers[k - 1]))) continue;
        kept.push_back(answers[k]);
    }
    return kept;
}

// Whether the plan's fault that sends answers again is on for call.
bool faultOn(const TaggedPlan& plan, size_t call) {
    // faultEvery 0 means the fault covers every call; otherwise it covers the calls halfway into
    // each group, so faultEvery 4 gives calls 2, 6, 10 and so on.
    return plan.extraAnswers &&
           (plan.faultEvery == 0 || int(call) % plan.faultEvery == plan.faultEvery / 2);
}

}  // namespace

// Lets gtest show a plan in test names and failure messages.
void PrintTo(const TaggedPlan& plan, std::ostream* out) {
    *out << "kind " << int(plan.kind) << ", answers " << delayText(plan.delayMs, plan.delayMostMs)
         << " ms late, " << plan.stalledFrom.size() << " stalls";
    if (plan.extraAnswers) *out << ", " << plan.extraAnswers;
    if (plan.faultEvery > 0) *out << " every " << plan.faultEvery << " calls";
}

bool TaggedRun::marker(size_t request) const { return isMarker(requests[request].frame.data); }

// A success counts only if the call has a non-marker request of its own, the answer paired with
// that request is a confirmation, and that answer reached the library before the call returned.
bool TaggedRun::carriesOwn(size_t call) const {
    const long k = requestOf[call];
    return calls[call].status == 0 && k >= 0 && answers[size_t(k)].frame.data[0] == kConfirmation &&
           arrived[size_t(k)] < calls[call].end;
}

bool TaggedRun::waitedInVain(size_t call) const {
    // A third of the time-out: a call with a 90 ms time-out must have its answers in the library
    // within 30 ms of its start.
    const auto late = calls[call].start + std::chrono::milliseconds(calls[call].timeoutMs) / 3;
    for (size_t k = 0; k < requests.size(); ++k) {
        // Any request of the call with no answer in the library, or one that came at or after that
        // point, means the call waited in vain.
        if (callOf[k] == long(call) && (k >= arrived.size() || arrived[k] >= late)) return true;
    }
    return false;
}

double TaggedRun::ms(Clock::time_point t) const {
    // Times are relative to the first call's start, so calls must not be empty.
    return std::chrono::duration<double, std::milli>(t - calls.front().start).count();
}

void runTaggedWrites(const TaggedPlan& plan, TaggedRun& run) {
    run.plan = plan;
    std::vector<std::string> benchArgs{"--joints", "0:1"};
    // Pacing is asked of the bench only when the plan wants it.
    if (plan.paced) benchArgs.emplace_back("--pacing");
    RevadidaBench bench(benchArgs);
    SdoBusLog log(bench.bus(kBus0), kJoint);
    setDelay(bench, delayText(plan.delayMs, plan.delayMostMs));
    const auto fault = [&](bool on) {
        if (plan.extraAnswers)
            control(bench, std::string(plan.extraAnswers) + (on ? " on" : " off"));
    };
    // With faultEvery 0 the fault goes on once for the whole run, before the adapter opens.
    if (plan.faultEvery == 0) fault(true);
    if (::testing::Test::HasFatalFailure()) return;
    auto& calls = run.calls;
    calls.resize(size_t(plan.calls));
    std::vector<int8_t> shortValues;
    for (size_t i = 0; i < calls.size(); ++i) {
        const size_t tag = i % kTagCycle;
        calls[i].accepted = tag % 2 == 0;
        calls[i].value = calls[i].accepted ? kAcceptedValues[tag / 2] : kRefusedValues[tag / 2];
        // The longMs test comes first, so longEvery is not used when there are no long calls;
        // longEvery 5 makes calls 3, 8, 13 and so on long.
        const bool longCall = plan.longMs > 0 && int(i) % plan.longEvery == plan.longEvery - 2;
        calls[i].timeoutMs = longCall ? plan.longMs : plan.shortMs;
        if (int(i) == plan.oddCall) calls[i].timeoutMs = plan.oddMs;
        // The stalls recognise short calls only by the value they write.
        if (!longCall) shortValues.push_back(calls[i].value);
    }
    for (const size_t from : plan.stalledFrom) {
        // Each lambda owns its copy of shortValues and its own counter. seen counts only
        // non-marker requests, so from is a position among them. A stall matches a short call's
        // request at that position or later, and starts kStallLead before the joint's answer is
        // due.
        log.stallAfterRequest(
            [from, shortValues, seen = size_t(0)](const simbus::Frame& f) mutable {
                if (isMarker(f.data)) return false;
                const bool shortCall = std::find(shortValues.begin(), shortValues.end(),
                                                 int8_t(f.data[4])) != shortValues.end();
                return seen++ >= from && shortCall;
            },
            milliseconds(plan.delayMs) - kStallLead, plan.stallLength);
    }
    LibrarySdoLog library(kJoint);
    ASSERT_EQ(0, openAdapter(plan.kind, kBus0));
    for (size_t i = 0; i < calls.size(); ++i) {
        TaggedRun::Call& call = calls[i];
        // The delay changes before that call starts, so the call's request already meets the new
        // delay.
        if (int(i) == plan.delayChangeAt) setDelay(bench, std::to_string(plan.changedDelayMs));
        const bool faultyCall = plan.faultEvery > 0 && faultOn(plan, i);
        if (faultyCall) fault(true);
        // Requests the library hands over during this call are tagged i; the -1 afterwards leaves
        // later ones untagged.
        library.setCall(int(i));
        call.start = TaggedRun::Clock::now();
        call.status = revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                              &call.value, call.timeoutMs);
        call.end = TaggedRun::Clock::now();
        library.setCall(-1);
        if (faultyCall) fault(false);
    }
    // The last requests and answers are still on their way.
    EXPECT_TRUE(log.waitAllAnswered(library.requests().size(), milliseconds(20000)));
    // Repeated frames would make the raw answer count reach the request count too soon. This wait
    // polls every 5 ms, for up to 20 s, until distinct answers cover every request, before the
    // adapter is closed.
    const auto answersOnBus = [&] {
        return withoutAgain(log.answers(), [](const SdoBusLog::Entry& e) { return e.frame.data; });
    };
    const auto waitedUntil = TaggedRun::Clock::now() + milliseconds(20000);
    while (answersOnBus().size() < log.requests().size() && TaggedRun::Clock::now() < waitedUntil)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(0, revadida_freeDLL(kBus0));
    run.requests = log.requests();
    const std::vector<SdoBusLog::Entry> onBus = log.answers();
    run.answers = withoutAgain(onBus, [](const SdoBusLog::Entry& e) { return e.frame.data; });
    // The frames dropped as repeats are counted as answers sent again.
    run.sentAgain = onBus.size() - run.answers.size();
    // From here, answers[k] is the answer to requests[k].
    ASSERT_EQ(run.requests.size(), run.answers.size());
    EXPECT_EQ(plan.stalledFrom.size(), log.stallsDone());
    // An answer that went out after the close never reached the library.
    for (const LibrarySdoLog::Entry& answer : withoutAgain(
             library.answers(), [](const LibrarySdoLog::Entry& e) { return e.frame.data; }))
        run.arrived.push_back(answer.at);
    ASSERT_LE(run.arrived.size(), run.answers.size());
    // The call that handed each request over, as the send callback saw it: the hand-overs and the
    // bus carry the same requests in the same order (a hand-over that failed, which the callback
    // does not see, has none).
    const std::vector<LibrarySdoLog::Entry> sent = library.requests();
    run.callOf.assign(run.requests.size(), -1);
    // s advances only when the bus request matches the next hand-over byte for byte. Bus requests
    // with no matching hand-over keep call -1: hand-overs A, B against bus A, X, B give the calls
    // of A, -1 and the call of B.
    for (size_t k = 0, s = 0; k < run.requests.size() && s < sent.size(); ++k) {
        if (!std::equal(sent[s].frame.data, sent[s].frame.data + 8, run.requests[k].frame.data))
            continue;
        run.callOf[k] = sent[s++].call;
    }
    run.requestOf.assign(calls.size(), -1);
    for (size_t k = 0; k < run.requests.size(); ++k) {
        const long call = run.callOf[k];
        // Markers and unmatched requests name no call's value, so they are not paired.
        if (run.marker(k) || call < 0) continue;
        // Byte 4 of a write request is the value written, so it must be the call's own. Each call
        // may hand over at most one non-marker request.
        ASSERT_EQ(calls[size_t(call)].value, int8_t(run.requests[k].frame.data[4]))
            << "request " << k << " was handed over by call " << call;
        ASSERT_EQ(-1, run.requestOf[size_t(call)]) << "call " << call << " sent two requests";
        run.requestOf[size_t(call)] = long(k);
    }
}

// Fails the test for any success without its own answer and for any failed write of a taken value
// that did not wait in vain, and bounds those that did.
int judgeCalls(const TaggedRun& run) {
    const auto& calls = run.calls;
    const auto markers =
        std::count_if(run.requests.begin(), run.requests.end(),
                      [](const SdoBusLog::Entry& e) { return isMarker(e.frame.data); });
    int succeeded = 0;
    int refusedAsSuccess = 0;
    int accepted = 0;
    int tolerated = 0;
    size_t faulty = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const TaggedRun::Call& call = calls[i];
        accepted += call.accepted ? 1 : 0;
        faulty += faultOn(run.plan, i) ? 1 : 0;
        if (call.status == 0) {
            ++succeeded;
            refusedAsSuccess += call.accepted ? 0 : 1;
            EXPECT_TRUE(run.carriesOwn(i))
                << "call " << i << " (value " << int(call.value) << ", " << call.timeoutMs
                << " ms time-out, " << run.ms(call.start) << " to " << run.ms(call.end)
                << " ms) returned 0 without its own answer";
        } else if (call.accepted && run.waitedInVain(i)) {
            ++tolerated;
        } else if (call.accepted) {
            ADD_FAILURE() << "call " << i << " (value " << int(call.value) << ", " << call.timeoutMs
                          << " ms time-out) failed with status " << call.status
                          << " although every request it sent was answered within a third of its "
                          << "time-out";
        }
    }
    // The bound is a share of the taken writes: a share of 0.05 with 48 of them allows 2 (2.4).
    EXPECT_LE(tolerated, run.plan.toleratedShare * accepted)
        << "writes of values the joint takes that failed after waiting in vain, of " << accepted;
    // The answers sent again were on the bus.
    if (run.plan.extraAnswers) {
        // Each call under the fault must have left a repeat on the bus, with one short allowed: 5
        // such calls need at least 4 repeats.
        EXPECT_GE(run.sentAgain + 1, faulty)
            << run.plan.extraAnswers << ", on for " << faulty << " calls";
    }
    std::printf(
        "kind %d, answers %s ms late, %zu stalls: %zu calls, %zu requests (%ld markers), %zu "
        "answers sent again; status 0: %d calls, %d of them refused writes; %d of %d writes of "
        "values taken failed after waiting in vain (at most %.2f of them)\n",
        int(run.plan.kind), delayText(run.plan.delayMs, run.plan.delayMostMs).c_str(),
        run.plan.stalledFrom.size(), calls.size(), run.requests.size(), long(markers),
        run.sentAgain, succeeded, refusedAsSuccess, tolerated, accepted, run.plan.toleratedShare);
    // On any failure, every call and every request is listed, with -1.0 where the answer never
    // reached the library.
    if (::testing::Test::HasFailure()) {
        for (size_t i = 0; i < calls.size(); ++i)
            std::printf("  call %zu: value %d, %u ms, %.1f to %.1f ms, status %d\n", i,
                        int(calls[i].value), calls[i].timeoutMs, run.ms(calls[i].start),
                        run.ms(calls[i].end), calls[i].status);
        for (size_t k = 0; k < run.requests.size(); ++k)
            std::printf(
                "  request %zu (call %ld) %02x %04x on the bus at %.1f ms; answer %02x on the bus "
                "at %.1f ms, in the library at %.1f ms\n",
                k, run.callOf[k], run.requests[k].frame.data[0],
                unsigned(run.requests[k].frame.data[1] | run.requests[k].frame.data[2] << 8),
                run.ms(run.requests[k].at), run.answers[k].frame.data[0], run.ms(run.answers[k].at),
                k < run.arrived.size() ? run.ms(run.arrived[k]) : -1.0);
    }
    return succeeded;
}

}  // namespace revadidatest
