// coursetally.h - the counts a bus test judges a course of calls by (sdocourse.h), in either
// process of the library: writes the joint refuses (the mode of operation kRefused), the writes it
// takes (any other), and reads, with the calls that failed and those that took a wrong answer.
//
// A failed call is a write of a value the joint takes or a read that did not return 0. A refused
// write fails as it should when it ends with the joint's abort (status 8); one that returned 0 took
// an answer that was not its own.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sdocourse.h"

namespace revadidatest {

struct CourseTally {
    int calls = 0;
    int takenWrites = 0;
    int takenFailed = 0;
    int refusedWrites = 0;
    int refusedAsSuccess = 0;  // returned 0
    int refusedOtherwise = 0;  // ended with another status than 8 (its time-out, say)
    int reads = 0;
    int readsFailed = 0;
    int readsWrong = 0;  // returned 0 with another value than the joint's

    CourseTally& operator+=(const CourseTally& t);
    int failed() const { return takenFailed + readsFailed; }
    int wrong() const { return refusedAsSuccess + readsWrong; }
    // "12 calls, writes taken 4 (1 failed), writes refused 4 (0 returned 0, 0 not refused), reads
    // 4 (0 failed, 0 wrong)", the kinds of calls made.
    std::string text() const;
};

// Whether a read that returned 0 returned the joint's value.
using ReadCheck = std::function<bool(const CourseCall& read)>;

// Tallies the calls among events that started in [fromNs, toNs).
CourseTally tallyCalls(const std::vector<CourseEvent>& events, const ReadCheck& rightValue,
                       int64_t fromNs = 0, int64_t toNs = std::numeric_limits<int64_t>::max());

// The calls among events that failed or took a wrong answer (refused writes that ended otherwise
// than refused among them), "none" or "3 (0.402 s), 17 (2.113 s)": numbers and start times from
// originNs. rightValue as for tallyCalls.
std::string failedCalls(const std::vector<CourseEvent>& events, const ReadCheck& rightValue,
                        int64_t originNs);

}  // namespace revadidatest
