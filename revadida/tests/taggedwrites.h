// taggedwrites.h - a run of writes of the mode of operation (0x6060) to simulated joint 1 whose
// answers come late, or that sends answers again, judged from a log of every SDO frame on the
// bus (sdobuslog.h).
//
// The calls write a mode the joint takes and a value it refuses (0x06090030) in turn, one after
// the other, with the plan's time-outs. Every call's value names it among any kTagCycle calls in
// a row, and the library's send callback names the call that handed each request over
// (librarysdolog.h), so each request on the bus names the call that sent it; the library's
// markers (uploads of identity objects) are told apart by their object. The joint answers every
// request once and in order, so the n-th answer on the bus is the answer to the n-th request
// once the answers sent again are left out (a frame just like the answer before it: the calls'
// answers in a row differ, a confirmation and a refusal in turn, and the markers' answers name
// their objects). The moments the library handed each request over and received each answer are
// taken from its callbacks: a loaded machine can put a while between those and the moments the bus
// carried the frames.
//
//   TaggedPlan plan(REVADIDA_DEV_CANABLE, 84);
//   plan.stalledFrom = {3, 12};
//   TaggedRun run;
//   runTaggedWrites(plan, run);
//   if (HasFatalFailure()) return;
//   judgeCalls(run);
//
// Test thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "revadida.h"
#include "sdobuslog.h"

namespace revadidatest {

struct TaggedPlan {
    TaggedPlan(revadida_DeviceType kind, uint32_t delayMs) : kind(kind), delayMs(delayMs) {}

    revadida_DeviceType kind;
    uint32_t delayMs;          // the joint's answer delay
    uint32_t delayMostMs = 0;  // above delayMs: each answer between the two
    int calls = 100;
    uint32_t shortMs = 30;
    uint32_t longMs = 0;  // every longEvery-th call, an accepted value, waits this long (0: none)
    int longEvery = 8;
    // One call with a time-out of its own (-1: none), and from one call on another delay of the
    // joint (-1: none): a short call before the library has seen how late the joint answers.
    int oddCall = -1;
    uint32_t oddMs = 0;
    int delayChangeAt = -1;
    uint32_t changedDelayMs = 0;
    // One stall of the whole bus for each: it holds back the answer to the first request of a
    // short call from this one on (requests of calls counted from 0 as they go out on the bus),
    // due delayMs after it.
    std::vector<size_t> stalledFrom;
    std::chrono::milliseconds stallLength{30};
    // A fault of the joint that sends an answer again (simjoint.h: "duplicate", a copy right
    // behind each answer; "stale", the previous answer again before each one), on for every
    // call, or for one call of every faultEvery (the one in its middle).
    const char* extraAnswers = nullptr;
    int faultEvery = 0;
    // The bus carries its frames at the bit rate (1000 kbit/s): a copy right behind its answer
    // reaches the library one frame time after it, while the library may be handing its next
    // request over.
    bool paced = false;
    // Of the writes of a value the joint takes, the share that may fail for having waited in vain
    // (TaggedRun::waitedInVain): where the joint answers at once only what a loaded machine holds
    // back, for the late plans the share measured with a margin.
    double toleratedShare = 0;
};

struct TaggedRun {
    using Clock = std::chrono::steady_clock;
    struct Call {
        int8_t value = 0;
        bool accepted = false;
        uint32_t timeoutMs = 0;
        int status = -1;
        Clock::time_point start;
        Clock::time_point end;
    };

    TaggedPlan plan{REVADIDA_DEV_CONTROLCAN, 0};
    std::vector<Call> calls;
    std::vector<SdoBusLog::Entry> requests;  // markers among them
    std::vector<SdoBusLog::Entry> answers;   // without the frames sent again
    size_t sentAgain = 0;                    // the frames on the bus just like the one before
    std::vector<Clock::time_point> arrived;  // each answer's arrival in the library
    std::vector<long> callOf;                // the call that sent each request (-1: none known)
    std::vector<long> requestOf;             // each call's own request (-1: it sent none)

    bool marker(size_t request) const;
    // Whether call returned 0 with its own request's confirmation, arrived before it returned.
    bool carriesOwn(size_t call) const;
    // Whether an answer to a request that call sent (its own, or a marker) came only after a
    // third of its time-out, or never: only a call that so waited may fail (a loaded machine can
    // keep the call from seeing an answer that came close to its deadline).
    bool waitedInVain(size_t call) const;
    double ms(Clock::time_point t) const;
};

// Names the plan in a test's parameters.
void PrintTo(const TaggedPlan& plan, std::ostream* out);

// Runs plan on a bench of its own; a fatal failure when the run cannot be judged.
void runTaggedWrites(const TaggedPlan& plan, TaggedRun& run);

// Every call with status 0 must carry its own answer; every call of a value the joint takes that
// failed must have waited for an answer that came late (waitedInVain): no call fails while the
// joint answers it in time, and at most the plan's toleratedShare of them fail so. A plan with
// extraAnswers must have had them on the bus: a frame sent again for every call the fault was on
// for, but the first (a joint that repeats its previous answer has none before its first). Prints
// the figures, and every call and request when a check failed. Returns how many calls returned 0.
int judgeCalls(const TaggedRun& run);

}  // namespace revadidatest
