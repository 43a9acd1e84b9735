/*
 * Describes one copy's plan in two ways: sdocopyArgs turns it into the command-line options of
 * revadida_sdocopy, and runHere carries it out in this process. runHere waits for openAtNs, opens
 * the adapter, runs the course and closes the adapter, collecting each event. firstEvent then
 * picks out one event by its kind.
 */
#include "copyplan.h"

#include "revadidabench.h"

namespace revadidatest {

std::vector<std::string> sdocopyArgs(const CopyPlan& plan, uint8_t nodeId) {
    const CourseSchedule& s = plan.schedule;
    // These four options are always given; the rest follow only when set.
    std::vector<std::string> args{"--kind",       std::to_string(int(s.kind)),
                                  "--node",       std::to_string(nodeId),
                                  "--calls",      plan.calls,
                                  "--timeout-ms", std::to_string(s.timeoutMs)};
    // A zero value leaves its option out; periodNs 5'000'000 gives "--period-ms 5", and any period
    // under 1 ms becomes 0 and is dropped.
    const auto add = [&](const char* name, int64_t value) {
        if (value == 0) return;
        args.emplace_back(name);
        args.push_back(std::to_string(value));
    };
    add("--count", int64_t(s.count));
    add("--open-at-ns", plan.openAtNs);
    add("--start-at-ns", s.startAtNs);
    add("--until-ns", s.untilNs);
    add("--period-ms", s.periodNs / 1000000);
    add("--reopen-at-ns", s.reopenAtNs);
    return args;
}

std::vector<CourseEvent> runHere(const CopyPlan& plan, uint8_t nodeId,
                                 const std::function<void(const CourseEvent&)>& seen) {
    std::vector<CourseEvent> events;
    // Each event is kept and also handed to seen when seen is set.
    const auto note = [&](const CourseEvent& e) {
        events.push_back(e);
        if (seen) seen(e);
    };
    std::string error;
    const std::vector<CourseCall> calls = parseCourseCalls(plan.calls, error);
    if (plan.openAtNs > 0) sleepUntilNs(plan.openAtNs);
    note(openCourseAdapter(plan.schedule.kind, kBus0));
    // A failed open ends the plan with the open as its only event, with no course and no close.
    if (events.back().status != 0) return events;
    runCourse(kBus0, nodeId, calls, plan.schedule, note);
    note(closeCourseAdapter(kBus0));
    return events;
}

// The pointer is into events and holds only while that vector is unchanged.
const CourseEvent* firstEvent(const std::vector<CourseEvent>& events, CourseEvent::Kind kind) {
    for (const CourseEvent& e : events) {
        if (e.kind == kind) return &e;
    }
    return nullptr;
}

}  // namespace revadidatest
