/*
 * Judges a course of calls by counts. tallyCalls sorts each call event that starts within a time
 * window into reads, refused writes and taken writes, along with their failures and wrong answers.
 * operator+= sums tallies, and text renders them. failedCalls lists, by number and start time,
 * every call whose outcome was not the right one.
 */
#include "coursetally.h"

#include <cstdio>

#include "revadidabench.h"

namespace revadidatest {

CourseTally& CourseTally::operator+=(const CourseTally& t) {
    calls += t.calls;
    takenWrites += t.takenWrites;
    takenFailed += t.takenFailed;
    refusedWrites += t.refusedWrites;
    refusedAsSuccess += t.refusedAsSuccess;
    refusedOtherwise += t.refusedOtherwise;
    reads += t.reads;
    readsFailed += t.readsFailed;
    readsWrong += t.readsWrong;
    return *this;
}

// Kinds with no calls are left out, as in "3 calls, reads 3 (0 failed, 1 wrong)".
std::string CourseTally::text() const {
    std::string text = std::to_string(calls) + " calls";
    if (takenWrites > 0)
        text += ", writes taken " + std::to_string(takenWrites) + " (" +
                std::to_string(takenFailed) + " failed)";
    if (refusedWrites > 0)
        text += ", writes refused " + std::to_string(refusedWrites) + " (" +
                std::to_string(refusedAsSuccess) + " returned 0, " +
                std::to_string(refusedOtherwise) + " not refused)";
    if (reads > 0)
        text += ", reads " + std::to_string(reads) + " (" + std::to_string(readsFailed) +
                " failed, " + std::to_string(readsWrong) + " wrong)";
    return text;
}

CourseTally tallyCalls(const std::vector<CourseEvent>& events, const ReadCheck& rightValue,
                       int64_t fromNs, int64_t toNs) {
    CourseTally t;
    for (const CourseEvent& e : events) {
        // Only Call events count (open, close and reopen do not), and each is placed in [fromNs,
        // toNs) by its start.
        if (e.kind != CourseEvent::Kind::Call || e.startNs < fromNs || e.startNs >= toNs) continue;
        ++t.calls;
        if (!e.call.write) {
            ++t.reads;
            t.readsFailed += e.status != 0 ? 1 : 0;
            // rightValue is asked only of reads that returned 0; a failed read is never also
            // wrong.
            t.readsWrong += e.status == 0 && !rightValue(e.call) ? 1 : 0;
        } else if (e.call.index == kModeOfOperation && e.call.value == kRefused) {
            ++t.refusedWrites;
            t.refusedAsSuccess += e.status == 0 ? 1 : 0;
            // A refused write that ended on another nonzero status, a time-out say, counts here
            // rather than as success.
            t.refusedOtherwise += e.status != 0 && e.status != kRefusedStatus ? 1 : 0;
        } else {
            ++t.takenWrites;
            t.takenFailed += e.status != 0 ? 1 : 0;
        }
    }
    return t;
}

std::string failedCalls(const std::vector<CourseEvent>& events, const ReadCheck& rightValue,
                        int64_t originNs) {
    std::string text;
    for (const CourseEvent& e : events) {
        if (e.kind != CourseEvent::Kind::Call) continue;
        const bool refused =
            e.call.write && e.call.index == kModeOfOperation && e.call.value == kRefused;
        // A refused write is right only with kRefusedStatus; a taken write is right on 0 without a
        // value check.
        const bool right = refused ? e.status == kRefusedStatus
                                   : e.status == 0 && (e.call.write || rightValue(e.call));
        if (right) continue;
        // An entry such as ", 17 (2.113 s)" fits in 48 bytes; snprintf cuts off anything longer.
        char item[48];
        std::snprintf(item, sizeof item, "%s%d (%.3f s)", text.empty() ? "" : ", ", e.number,
                      double(e.startNs - originNs) / 1e9);
        text += item;
    }
    return text.empty() ? "none" : text;
}

}  // namespace revadidatest
