// taggedwrites.h - a run of writes of the mode of operation (0x6060) to simulated joint 1 whose
// answers come late, judged from a log of every SDO frame on the bus (sdobuslog.h).
//
// The calls write a mode the joint takes and a value it refuses (0x06090030) in turn, one after
// the other, mostly with a short time-out and, when the plan says so, now and then with a long
// one that can succeed. Every call's value names it among any kTagCycle calls in a row, and a
// request goes out while the call that sends it runs, so each request on the bus names the call
// that sent it: the first of its value not yet ended when the request was handed over (the
// library can hold every request back for longer than kTagCycle calls take, while an earlier
// one's answer is still owed); the joint answers every request exactly once
// and in order, so the n-th answer on the bus is the answer to the n-th request. Only the moments
// the library handed each request over and received each answer are taken from its send and
// receive callbacks (librarysdolog.h): a request's margin runs from its hand-over to its answer's
// arrival as the library sees them, and a loaded machine can put a while between those and the
// moments the bus carried the frames.
//
//   TaggedPlan plan(REVADIDA_DEV_CANABLE, 84);
//   plan.stalledFrom = {3, 12};
//   TaggedRun run;
//   runTaggedWrites(plan, run);
//   if (HasFatalFailure()) return;
//   judgeSuccesses(run);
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
    // One stall of the whole bus for each: it holds back the answer to the first request of a
    // short call from this one on (requests counted from 0 as they go out on the bus), due
    // delayMs after it.
    std::vector<size_t> stalledFrom;
    std::chrono::milliseconds stallLength{30};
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
    std::vector<SdoBusLog::Entry> requests;
    std::vector<SdoBusLog::Entry> answers;
    std::vector<Clock::time_point> askedAt;  // each request's hand-over (or its bus time)
    std::vector<Clock::time_point> arrived;  // each answer's arrival in the library
    std::vector<size_t> callOf;              // the call that sent each request
    std::vector<long> requestOf;             // each call's request (-1: it sent none)

    Clock::duration lateness(size_t request) const { return arrived[request] - askedAt[request]; }
    // Whether request's answer came beyond margins times the normal margin of its call.
    bool beyond(size_t request, int margins) const;
    // Whether call returned 0 with its own request's confirmation, arrived before it returned.
    bool carriesOwn(size_t call) const;
    double ms(Clock::time_point t) const;
};

// Names the plan in a test's parameters.
void PrintTo(const TaggedPlan& plan, std::ostream* out);

// Runs plan on a bench of its own; a fatal failure when the run cannot be judged.
void runTaggedWrites(const TaggedPlan& plan, TaggedRun& run);

// Every call with status 0 that does not carry its own answer must be matched with an answer
// that came beyond twice its margin and arrived while that call ran, none matched twice (one
// answer that late can complete one later call, never a run of them); and no two calls with
// status 0 in a row may lack their own answer. Prints the figures, and every call and request
// when a check failed. Returns how many calls with status 0 carried their own answer.
int judgeSuccesses(const TaggedRun& run);

}  // namespace revadidatest
