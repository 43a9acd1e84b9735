// pairingclient.h - the client side of the pairing's property test (sdopairing_test.cpp): calls run
// as the SDO client runs them (sdoexchange.h over the real ledger) against the simulated bus and
// server (pairingworld.h), the requests it hands over through the raw exports besides them, its
// adapter closed and opened again, and each call judged by the frame that ended it.
//
// A call that returns success must hold its own request's answer, and a call that an abort ends
// its own request's abort: the frame's tag tells which request it answers. A read may also take
// the answer of another client's read of its object that the client heard (or handed over) after
// it handed the read's request over: the server gave that answer after the read began, and it
// counts as right. The client acts between any two frames it receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "answerledger.h"
#include "pairingworld.h"

namespace revadida::pairing {

struct Call {
    bool write = false;
    Object object{};
    uint8_t value = 0;
    uint32_t timeoutMs = 0;
    // Before the call, in this order: the server answers as phase says from then on; the adapter
    // is closed for closedFor; a pause; the client hands requests over through the raw exports.
    std::optional<ServerPhase> phase;
    Micros closedFor = 0;
    Micros pause = 0;
    std::vector<Frame> rawBefore;
    // During the call, rawAfter after its start: one more.
    std::optional<Frame> rawDuring;
    Micros rawAfter = 0;
};

struct ClientSchedule {
    std::vector<Call> calls;
    size_t pendingKept = AnswerLedger::kPendingKept;
    // The runs of calls that failed with every answer in time are measured from this call on.
    size_t runsFrom = 0;
};

struct Figures {
    long calls = 0;
    long successes = 0;
    long failed = 0;
    long failedAnsweredInTime = 0;  // failed although every frame it sent was answered in time
    long wrong = 0;                 // succeeded with another request's answer
    long wrongEnd = 0;              // ended by another request's abort
    long markers = 0;
    long probes = 0;      // markers of a sub-index the device type lacks
    long freshReads = 0;  // reads that took the answer of another client's read heard after theirs
    size_t longestRun = 0;  // of calls that failed with every answer in time, from runsFrom on
    uint32_t longestRunSeed = 0;
};

// Runs the calls of schedule against world; adds to figures. Returns false when a call ended with a
// frame of another request (reported as a failure of the test with seed).
bool runCalls(const ClientSchedule& schedule, World& world, uint32_t seed, Figures& figures);

}  // namespace revadida::pairing
