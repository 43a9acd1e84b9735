// ownanswer.h - whether a call of the joint library that failed had all it needed to succeed: its
// request went out on the bus, the joint's answer to it (the call's own answer) went out on the
// bus and was taken in by the library before the call's deadline (its start plus its time-out; the
// library's own deadline is no earlier), and the call's thread was given a processor between the
// two. The bus tests that bound failed calls count only those failures. A call whose request never
// went out, whose answer came on the bus after its deadline (the joint, or the simulator's threads,
// given the processor late) or never, that the library took in after it (its receive thread given
// the processor late), or whose thread may have waited for a processor all the while from then to
// the deadline, could not have succeeded, whatever the library's pairing does: it is reported, not
// counted.
//
//   OwnAnswers own(log, library);  // an SdoBusLog and a LibrarySdoLog, after the run
//   FailureTally failed;
//   failed.add(i, call.status, own.of({int(i), call.start, call.end, timeoutMs, call.heldOff}));
//   EXPECT_LE(failed.counted, bound) << failed.notes;
//
// The call's request is the last request the library handed over during the call (the library log
// tagged with the call, LibrarySdoLog::setCall) that is no marker; on the bus it is the first equal
// request from the call's start on. The joint answers the requests it heard in the order they were
// on the bus, each once unless its answer is lost: each answer on the bus goes to the oldest
// request still unanswered that it fits (an upload response or an abort of the object for an
// upload, a confirmation or an abort of it for a download), and the unanswered requests before
// that one lost theirs. The library received an answer when it first received a frame equal to it
// from the moment it went out on the bus, and had taken it in (handed it to its stack, which wakes
// the caller) once it received the next frame: its receive thread takes one frame after the other.
// A call's thread that waited for a processor, all told, less than the span from then to the
// deadline was given one within it (on a loaded machine the thread's many short waits add up, and
// a failure counts less readily). Expedited transfers only: segment requests and answers fit
// nothing.
//
// Threads: build and query on the test's thread once the logs are complete.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "librarysdolog.h"
#include "sdobuslog.h"

namespace revadidatest {

// One call of the library as the test made it.
struct CallRun {
    int call = -1;  // its tag in the library log
    SdoBusLog::Clock::time_point start;
    SdoBusLog::Clock::time_point end;
    uint32_t timeoutMs = 0;
    // How long its thread waited for a processor, ready to run, during it (processorwait.h).
    std::chrono::nanoseconds heldOff{0};
};

// What the logs show of a failed call's own answer.
struct CallAnswer {
    enum class Kind {
        kNoRequest,       // the library handed over no request of the call but markers
        kRequestNotSeen,  // it handed one over that never went out on the bus
        kLost,            // no answer to it went out on the bus
        kLate,            // its answer went out on the bus after the call's deadline
        kTakenInLate,     // the library took it in after the deadline, or never
        kHeldOff,         // the call's thread may have waited for a processor from then on
        kInTime,          // none of these: the call had all it needed
    };
    Kind kind = Kind::kNoRequest;
    // From the call's start:
    double requestMs = -1;   // when its request went out on the bus
    double answerMs = -1;    // when its answer did
    double receivedMs = -1;  // when the library received the answer (-1: never)
    double takenInMs = -1;   // when it received the frame after it (-1: none)
    double deadlineMs = 0;   // the call's time-out
    double endMs = 0;        // when the call returned
    double heldOffMs = 0;    // the call's thread's wait for a processor
    // Of a call that counts: every SDO frame of the node from one time-out before the call's
    // start to its end, as the bus carried it and as the library handed it over or received it.
    std::string trace;

    // Whether the call had all it needed to succeed: only then does its failure count.
    bool counts() const;
    // One line: what happened, with the times.
    std::string text() const;
};

class OwnAnswers {
public:
    OwnAnswers(const SdoBusLog& bus, const LibrarySdoLog& library);

    CallAnswer of(const CallRun& run) const;

private:
    // All of the call's answer but its trace.
    CallAnswer find(const CallRun& run) const;
    // The frames from from to to, one line each, times from origin.
    std::string trace(SdoBusLog::Clock::time_point origin, SdoBusLog::Clock::time_point from,
                      SdoBusLog::Clock::time_point to) const;

    std::vector<SdoBusLog::Entry> requests_;
    std::vector<SdoBusLog::Entry> answers_;
    std::vector<long> answerOf_;  // per request on the bus, the index of its answer, or -1
    std::vector<LibrarySdoLog::Entry> handedOver_;
    std::vector<LibrarySdoLog::Entry> received_;
};

// The failed calls of a run: those that count against its bound, those that do not, and a line
// for each (counted or not) for the test's output, with the trace of each counted one.
struct FailureTally {
    int counted = 0;
    int notCounted = 0;
    std::string notes;

    // A call that failed with status.
    void add(size_t call, int status, const CallAnswer& answer);
};

}  // namespace revadidatest
