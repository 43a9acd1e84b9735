/*
 * Judges one failed call from two logs: every SDO frame on the bus, and the requests the library
 * handed over and the answers it received. The constructor pairs each bus answer with the request
 * the joint gave it for. find() then follows the call's last non-marker request through that
 * pairing and the library's receipts, and classes the failure. of() attaches a merged timeline
 * only to the class that counts. FailureTally gathers those classes and their texts across calls.
 */
#include "ownanswer.h"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace revadidatest {
namespace {

using Clock = SdoBusLog::Clock;

// Signed: a time before start gives a negative result.
double msFrom(Clock::time_point start, Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at - start).count();
}

bool sameBytes(const uint8_t* a, const uint8_t* b) { return std::equal(a, a + 8, b); }

// Whether answer is one the joint gives to request (both 8 data bytes): an initiate answer of
// the request's kind, or an abort, naming the request's object.
bool fits(const uint8_t* request, const uint8_t* answer) {
    const bool upload = request[0] == 0x40;
    const bool download = (request[0] & 0xE0) == 0x20;
    if (!std::equal(request + 1, request + 4, answer + 1)) return false;
    if (answer[0] == kAbortCommand) return upload || download;
    return upload ? (answer[0] & 0xE0) == 0x40 : download && answer[0] == kConfirmation;
}

}  // namespace

// Only a failure that had its answer in time, and a processor to take it, counts against the
// bound.
bool CallAnswer::counts() const { return kind == Kind::kInTime; }

std::string CallAnswer::text() const {
    if (kind == Kind::kNoRequest)
        return "the library handed over no request of the call but markers";
    if (kind == Kind::kRequestNotSeen) return "the call's request never went out on the bus";
    char part[120];
    std::snprintf(part, sizeof part, "its request went out on the bus at %.1f ms", requestMs);
    std::string text = part;
    // A negative time means the step was never found, so each later part is reported only once the
    // earlier one exists.
    if (answerMs < 0) {
        text += ", no answer to it came";
    } else {
        std::snprintf(part, sizeof part, ", its answer at %.1f ms", answerMs);
        text += part;
        if (receivedMs < 0) {
            text += "; the library never received it";
        } else {
            std::snprintf(part, sizeof part, "; the library received it at %.1f ms", receivedMs);
            text += part;
            if (takenInMs >= 0) {
                std::snprintf(part, sizeof part, " and the next frame at %.1f ms", takenInMs);
                text += part;
            }
        }
    }
    std::snprintf(part, sizeof part,
                  "; its thread waited %.1f ms for a processor; the deadline at %.0f ms, the call "
                  "returned at %.1f ms",
                  heldOffMs, deadlineMs, endMs);
    return text + part;
}

OwnAnswers::OwnAnswers(const SdoBusLog& bus, const LibrarySdoLog& library)
    : requests_(bus.requests()),
      answers_(bus.answers()),
      answerOf_(requests_.size(), -1),
      handedOver_(library.requests()),
      received_(library.answers()) {
    // The joint's order: each answer goes to the oldest unanswered request it fits, and those
    // before that one lost their answers.
    std::deque<size_t> unanswered;
    size_t nextRequest = 0;
    // Requests join the queue only once they are on the bus no later than the answer. Example: r0
    // at 0 ms and r1 at 5 ms, and answer a0 at 10 ms fits only r1. Then r1 gets a0, and r0 is
    // dropped with it, never to be paired.
    for (size_t a = 0; a < answers_.size(); ++a) {
        while (nextRequest < requests_.size() && requests_[nextRequest].at <= answers_[a].at)
            unanswered.push_back(nextRequest++);
        const auto it = std::find_if(unanswered.begin(), unanswered.end(), [&](size_t r) {
            return fits(requests_[r].frame.data, answers_[a].frame.data);
        });
        // An answer fitting no waiting request pairs with nothing and clears no request.
        if (it == unanswered.end()) continue;
        answerOf_[*it] = long(a);
        unanswered.erase(unanswered.begin(), it + 1);
    }
}

CallAnswer OwnAnswers::of(const CallRun& run) const {
    CallAnswer answer = find(run);
    if (answer.counts())
        answer.trace =
            trace(run.start, run.start - std::chrono::milliseconds(run.timeoutMs), run.end);
    return answer;
}

CallAnswer OwnAnswers::find(const CallRun& run) const {
    using Kind = CallAnswer::Kind;
    CallAnswer answer;
    answer.deadlineMs = run.timeoutMs;
    answer.endMs = msFrom(run.start, run.end);
    answer.heldOffMs = std::chrono::duration<double, std::milli>(run.heldOff).count();
    // Searching from the back takes the call's last non-marker request. If the call handed over
    // none, the kind stays as constructed.
    const auto handed =
        std::find_if(handedOver_.rbegin(), handedOver_.rend(), [&](const LibrarySdoLog::Entry& e) {
            return e.call == run.call && !isMarker(e.frame.data);
        });
    if (handed == handedOver_.rend()) return answer;
    const auto request =
        std::find_if(requests_.begin(), requests_.end(), [&](const SdoBusLog::Entry& e) {
            // The first bus frame with the same eight bytes at or after the call's start is taken
            // as this request.
            return e.at >= run.start && sameBytes(e.frame.data, handed->frame.data);
        });
    answer.kind = Kind::kRequestNotSeen;
    if (request == requests_.end()) return answer;
    answer.requestMs = msFrom(run.start, request->at);
    const long a = answerOf_[size_t(request - requests_.begin())];
    answer.kind = Kind::kLost;
    if (a < 0) return answer;
    const SdoBusLog::Entry& own = answers_[size_t(a)];
    answer.answerMs = msFrom(run.start, own.at);
    const auto deadline = run.start + std::chrono::milliseconds(run.timeoutMs);
    // The library's receipt is the first received frame equal to the answer, no earlier than its
    // time on the bus.
    const auto received =
        std::find_if(received_.begin(), received_.end(), [&](const LibrarySdoLog::Entry& e) {
            return e.at >= own.at && sameBytes(e.frame.data, own.frame.data);
        });
    if (received != received_.end()) answer.receivedMs = msFrom(run.start, received->at);
    const bool next = received != received_.end() && received + 1 != received_.end();
    if (next) answer.takenInMs = msFrom(run.start, (received + 1)->at);
    // Cases in order: the answer itself was past the deadline, or no frame was received after it
    // before the deadline. Otherwise the thread's wait for a processor is weighed against the
    // margin left. Example: deadline at 600 ms, next frame at 590 ms, held off 12 ms: 12 ≥ 10
    // gives kHeldOff.
    if (own.at > deadline) {
        answer.kind = Kind::kLate;
    } else if (!next || (received + 1)->at > deadline) {
        answer.kind = Kind::kTakenInLate;
    } else if (run.heldOff >= deadline - (received + 1)->at) {
        answer.kind = Kind::kHeldOff;
    } else {
        answer.kind = Kind::kInTime;
    }
    return answer;
}

std::string OwnAnswers::trace(Clock::time_point origin, Clock::time_point from,
                              Clock::time_point to) const {
    struct Line {
        Clock::time_point at;
        const char* what;
        uint32_t id;
        const uint8_t* data;
    };
    std::vector<Line> lines;
    const auto busLines = [&](const std::vector<SdoBusLog::Entry>& entries) {
        for (const SdoBusLog::Entry& e : entries)
            lines.push_back({e.at, "on the bus", e.frame.id & simbus::kIdMask, e.frame.data});
    };
    const auto libraryLines = [&](const std::vector<LibrarySdoLog::Entry>& entries,
                                  const char* what) {
        for (const LibrarySdoLog::Entry& e : entries)
            lines.push_back({e.at, what, e.frame.id, e.frame.data});
    };
    busLines(requests_);
    busLines(answers_);
    libraryLines(handedOver_, "handed over");
    libraryLines(received_, "received");
    // A stable sort keeps entries with equal times in the order added: bus requests, bus answers,
    // handed over, received.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.at < b.at; });
    std::string text;
    for (const Line& l : lines) {
        if (l.at < from || l.at > to) continue;
        char line[96];
        const uint8_t* d = l.data;
        std::snprintf(line, sizeof line,
                      "  %+9.1f ms %-11s %03X %02X %02X %02X %02X %02X %02X %02X %02X\n",
                      msFrom(origin, l.at), l.what, unsigned(l.id), d[0], d[1], d[2], d[3], d[4],
                      d[5], d[6], d[7]);
        text += line;
    }
    return text;
}

void FailureTally::add(size_t call, int status, const CallAnswer& answer) {
    // Only counted failures get the timeline appended, for the report.
    const bool counts = answer.counts();
    (counts ? counted : notCounted) += 1;
    notes += "call " + std::to_string(call) + " (status " + std::to_string(status) +
             "): " + answer.text() + (counts ? " (counted)\n" + answer.trace : " (not counted)\n");
}

}  // namespace revadidatest
