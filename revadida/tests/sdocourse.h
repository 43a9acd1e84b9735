// sdocourse.h - a course of SDO calls of the joint library as its bus tests run them, in the test's
// own process and in a second process of the library (revadida_sdocopy): the calls, taken in turn
// and cycled, on a schedule; what each call did, as one line of text that the test reads back from
// the other process.
//
//   "write:0x6060:0:i8=1,write:0x6060:0:i8=99"  a mode the joint takes, then a value it refuses
//   "read:0x6041:0:u16,read:0x6061:0:i8"        the status word, then the mode display
//
//   call 3 write 0x6060:0 i8 value 99 status 8 start_ns 81234000000 end_ns 81234020000
//
// Times are CLOCK_MONOTONIC in nanoseconds (std::chrono::steady_clock on Linux), which every
// process of the machine shares: two processes given one period start their calls on the same
// multiple of it, within about a millisecond of each other.
//
// Threads: runCourse blocks the calling thread for the whole course; the rest is plain functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "revadida.h"

namespace revadidatest {

// One call of a course: a read, or a write of value, of one object with the given value type.
struct CourseCall {
    bool write = false;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    revadida_DataType type = REVADIDA_UINT8;
    int64_t value = 0;
};

// Parses "read:<index>:<sub>:<type>" and "write:<index>:<sub>:<type>=<value>", separated by
// commas (types i8, u8, i16, u16, i32, u32); empty, with error set, when text is malformed.
std::vector<CourseCall> parseCourseCalls(const std::string& text, std::string& error);

// What a course did: the adapter opened, one call, the adapter closed and opened again, the
// adapter closed. Every one is a line of its own (formatEvent), "open", "call", "reopen", "close".
struct CourseEvent {
    enum class Kind { Open, Call, Reopen, Close, Count };
    Kind kind = Kind::Call;
    int number = 0;   // a call's, from 0
    CourseCall call;  // a call's: its value is the one written, or read (a failed read: 0)
    int status = -1;  // the export's (a reopen: revadida_initDLL's after revadida_freeDLL's)
    int64_t startNs = 0;
    int64_t endNs = 0;
};

std::string formatEvent(const CourseEvent& event);
// The event a line holds; nothing for any other line.
std::optional<CourseEvent> parseEvent(const std::string& line);

struct CourseSchedule {
    uint32_t timeoutMs = 100;  // each call's
    size_t count = 0;          // calls at most; 0: no limit
    int64_t startAtNs = 0;     // no call starts before; 0: at once
    int64_t untilNs = 0;       // no call starts at or after; 0: no limit
    int64_t periodNs = 0;      // 0: back to back; else each call starts on the next multiple
    // The adapter is closed and opened again (with kind) before the first call that would start
    // at or after reopenAtNs; 0: never.
    int64_t reopenAtNs = 0;
    revadida_DeviceType kind = REVADIDA_DEV_CONTROLCAN;
};

// CLOCK_MONOTONIC now, in nanoseconds.
int64_t monotonicNs();
void sleepUntilNs(int64_t ns);

// Opens devIndex with kind at 1000 kbit/s, or closes it; the event of it.
CourseEvent openCourseAdapter(revadida_DeviceType kind, uint8_t devIndex);
CourseEvent closeCourseAdapter(uint8_t devIndex);

// Runs calls in turn, cycled, to nodeId through the open adapter devIndex until the schedule ends
// it (a schedule with neither count nor untilNs runs no call); report gets each event as it ends.
void runCourse(uint8_t devIndex, uint8_t nodeId, const std::vector<CourseCall>& calls,
               const CourseSchedule& schedule,
               const std::function<void(const CourseEvent&)>& report);

}  // namespace revadidatest
