// copyplan.h - what one process of the joint library does in a test of two copies on one joint:
// when it opens its adapter (device index kBus0), the course of calls it then runs (sdocourse.h),
// and the close. The same plan runs in the test's own process (runHere) or in revadida_sdocopy
// (sdocopyArgs, for SdoCopyProcess), so that both copies are described alike.
//
//   CopyPlan plan{"read:0x6041:0:u16,read:0x6061:0:i8", schedule, openAtNs};
//   SdoCopyProcess other(sdocopyArgs(plan, node));
//   const std::vector<CourseEvent> mine = runHere(plan, node);
//
// Threads: runHere blocks the calling thread for the whole plan.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdocourse.h"

namespace revadidatest {

struct CopyPlan {
    std::string calls;        // as parseCourseCalls takes them
    CourseSchedule schedule;  // its kind is the adapter kind
    int64_t openAtNs = 0;     // CLOCK_MONOTONIC; 0: at once
};

// The adapter kind of the second copy when this process goes through kind: the same, but for
// CANable. Each bus has one virtual gs_usb adapter, which one host holds at a time: where this
// process holds it, the other copy goes through ControlCAN.
inline revadida_DeviceType secondCopyKind(revadida_DeviceType kind) {
    return kind == REVADIDA_DEV_CANABLE ? REVADIDA_DEV_CONTROLCAN : kind;
}

// The options of revadida_sdocopy that carry out plan on node.
std::vector<std::string> sdocopyArgs(const CopyPlan& plan, uint8_t nodeId);

// Carries out plan on node in this process: its events, the open and the close among them (the
// course is skipped when the open fails). seen gets each event as it ends, when given.
std::vector<CourseEvent> runHere(const CopyPlan& plan, uint8_t nodeId,
                                 const std::function<void(const CourseEvent&)>& seen = {});

// The first event of kind among events; nullptr when there is none.
const CourseEvent* firstEvent(const std::vector<CourseEvent>& events, CourseEvent::Kind kind);

}  // namespace revadidatest
