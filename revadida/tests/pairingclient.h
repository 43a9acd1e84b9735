// pairingclient.h - the client side of the pairing's property test (sdopairing_test.cpp): one or
// two copies of the library, each with its own ledger (the real one) and course of calls, run as
// the SDO client runs them (sdoexchange.h) against the simulated bus and server (pairingworld.h):
// the requests a copy hands over through the raw exports besides them, its adapter opened late,
// closed and opened again, and each call judged by the frame that ended it.
//
// A call that returns success must hold its own request's answer, and a call that an abort ends
// its own request's abort: the frame's tag tells which request it answers. A read may also take
// the answer of another client's read of its object (the other master's, or the other copy's)
// that its copy heard (or handed over) after it handed the read's request over: the server gave
// that answer after the read began, and it counts as right. A copy acts between any two frames it
// receives; its caller wakes at once or late after the transfer ended (a busy host), and until it
// does the ledger holds the transfer as in progress: a second answer handed to it is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
    // is closed for closedFor; a pause (or, on an aligned schedule, the wait for the next
    // multiple of its period); the client hands requests over through the raw exports.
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
    // The runs of calls that failed with every answer in time are measured from this call on
    // (where a disturbance the schedule makes ends; 0: from the first).
    size_t runsFrom = 0;
    // The adapter opens then; before it, the copy hears nothing.
    Micros openAt = 0;
    // Calls on an aligned schedule: each starts at the next multiple of this period (0: after
    // its pause), up to alignJitter later, as two tools polling on one SYNC do.
    Micros alignedPeriod = 0;
    Micros alignJitter = 0;
    uint64_t probeSeed = 1;
    uint32_t probeIndices = AnswerLedger::kProbeIndices;
};

struct Figures {
    long calls = 0;
    long successes = 0;
    long failed = 0;
    long failedAnsweredInTime = 0;  // failed although every frame it sent was answered in time
    long wrong = 0;                 // succeeded with another request's answer
    long wrongEnd = 0;              // ended by another request's abort
    long takenTwice = 0;            // a second answer handed to a transfer that had ended on one
    long markers = 0;
    long probes = 0;         // markers of the reserved range
    long sharedReads = 0;    // reads that took the answer of another client's read heard after
                             // theirs
    long withoutProbes = 0;  // schedules in which a copy served the server without probes
    size_t longestRun = 0;   // of calls that failed with every answer in time, from runsFrom on
    uint32_t longestRunSeed = 0;
    std::string firstWrong;  // the first call that succeeded or ended with another's answer
};

// Runs the calls of every copy's schedule (copy k is the world's client k) against world; adds to
// figures. Returns false when a call ended with a frame of another request (the first such call
// of all told in figures.firstWrong).
bool runClients(const std::vector<ClientSchedule>& schedules, World& world, uint32_t seed,
                Figures& figures);

}  // namespace revadida::pairing
