/*
 * Turns a comma-separated call list into CourseCall values, runs them through the library's
 * directory read and write exports on a schedule, and records each outcome as a single text line
 * that parseEvent reads back. runCourse drives the loop. It takes each call's start from the
 * clock, the start time and the period, reopens the adapter once when the schedule asks, sleeps
 * until the start and hands each event to report as soon as it ends. Every event records monotonic
 * times taken just before and just after the library call it wraps. formatEvent and parseEvent
 * share kEventNames and the layout of a call line, so a change to one must be matched in the
 * other.
 */
#include "sdocourse.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <thread>

namespace revadidatest {
namespace {

// One value type a call may name: its word in call lists and event lines, the library's type, its
// width in bytes, and whether readValue sign-extends it.
struct CourseType {
    const char* name;
    revadida_DataType type;
    unsigned bytes;
    bool isSigned;
};
// The only types a call list accepts; courseTypeNamed and courseTypeOf search it in this order.
constexpr CourseType kCourseTypes[] = {
    {"i8", REVADIDA_INT8, 1, true},   {"u8", REVADIDA_UINT8, 1, false},
    {"i16", REVADIDA_INT16, 2, true}, {"u16", REVADIDA_UINT16, 2, false},
    {"i32", REVADIDA_INT32, 4, true}, {"u32", REVADIDA_UINT32, 4, false},
};

// Indexed by CourseEvent::Kind, so the order must follow the enum's; the static_assert checks only
// the count.
const char* const kEventNames[] = {"open", "call", "reopen", "close"};
static_assert(std::size(kEventNames) == size_t(CourseEvent::Kind::Count), "one name per event");

const CourseType* courseTypeNamed(const std::string& name) {
    for (const CourseType& t : kCourseTypes) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

// A type missing from the table falls back to the first entry, i8, so formatEvent always has a
// name to print.
const CourseType& courseTypeOf(revadida_DataType type) {
    for (const CourseType& t : kCourseTypes) {
        if (t.type == type) return t;
    }
    return kCourseTypes[0];
}

// Base 0 takes decimal, 0x hex and leading-zero octal, so "010" is 8; the whole word must be
// consumed, so "12a" fails. A word out of int64_t range comes back clamped by strtoll.
bool parseInteger(const std::string& word, int64_t& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(word.c_str(), &end, 0);
    return end && *end == '\0';
}

// Keeps empty pieces: "a,,b" gives three parts and "a," gives "a" and "", so a trailing comma in a
// call list becomes an empty call that fails to parse.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// "<index>", "<sub>" and "<type>" of a call.
bool parseCallObject(const std::string& index, const std::string& sub, const std::string& type,
                     CourseCall& call) {
    int64_t indexValue = 0;
    int64_t subValue = 0;
    const CourseType* courseType = courseTypeNamed(type);
    // The index must fit 16 bits and the sub-index 8, so "0x10000" or a sub-index of 256 is
    // refused rather than truncated.
    if (!parseInteger(index, indexValue) || indexValue < 0 || indexValue > 0xFFFF) return false;
    if (!parseInteger(sub, subValue) || subValue < 0 || subValue > 0xFF || !courseType)
        return false;
    call.index = uint16_t(indexValue);
    call.subIndex = uint8_t(subValue);
    call.type = courseType->type;
    return true;
}

// "read:<index>:<sub>:<type>" or "write:<index>:<sub>:<type>=<value>"
bool parseCourseCall(const std::string& text, CourseCall& call) {
    const std::vector<std::string> parts = split(text, ':');
    if (parts.size() != 4 || (parts[0] != "read" && parts[0] != "write")) return false;
    call.write = parts[0] == "write";
    const size_t equals = parts[3].find('=');
    // A write needs an '=' and a read must have none; the two sides are equal exactly when that
    // rule is broken, as in "read:0x6041:0:u16=1".
    if (call.write == (equals == std::string::npos)) return false;
    // For a read, equals is npos and substr(0, npos) takes the whole type word.
    if (!parseCallObject(parts[1], parts[2], parts[3].substr(0, equals), call)) return false;
    return !call.write || parseInteger(parts[3].substr(equals + 1), call.value);
}

// The value a read left in word (the host is little-endian, as every target of the suite).
int64_t readValue(uint32_t word, const CourseType& type) {
    const unsigned bits = 8 * type.bytes;
    // The 32-bit case skips the mask because shifting 1u by 32 is undefined.
    const uint64_t raw = bits == 32 ? word : word & ((1u << bits) - 1);
    // Sign extension by hand: for i8 and word 0xFF, raw is 255, its bit 7 is set, and 255 - 256
    // gives -1; for u16 and word 0x12345, the mask leaves 0x2345.
    if (type.isSigned && (raw >> (bits - 1)) & 1) return int64_t(raw) - (int64_t(1) << bits);
    return int64_t(raw);
}

CourseEvent runCall(uint8_t devIndex, uint8_t nodeId, const CourseCall& call, int number,
                    uint32_t timeoutMs) {
    CourseEvent event;
    event.kind = CourseEvent::Kind::Call;
    event.number = number;
    event.call = call;
    // The exports take a variable of the type's width: the low bytes of one 32-bit word.
    uint32_t word = uint32_t(call.value);
    event.startNs = monotonicNs();
    if (call.write) {
        event.status = revadida_writeDirectory(devIndex, nodeId, call.index, call.subIndex,
                                               call.type, &word, timeoutMs);
    } else {
        // Clears the word that was filled from call.value, so a read passes no written value to
        // the export.
        word = 0;
        event.status = revadida_readDirectory(devIndex, nodeId, call.index, call.subIndex,
                                              call.type, &word, timeoutMs);
    }
    event.endNs = monotonicNs();
    // A read's event carries the value read, decoded by its type, or 0 when the status is not 0; a
    // write's event keeps the value written.
    if (!call.write)
        event.call.value = event.status == 0 ? readValue(word, courseTypeOf(call.type)) : 0;
    return event;
}

// Opens again only if the close succeeded, with the same rates as openCourseAdapter; the status is
// freeDLL's when that fails, else initDLL's, and the times span both.
CourseEvent reopenAdapter(revadida_DeviceType kind, uint8_t devIndex) {
    CourseEvent event;
    event.kind = CourseEvent::Kind::Reopen;
    event.startNs = monotonicNs();
    event.status = revadida_freeDLL(devIndex);
    if (event.status == 0)
        event.status =
            revadida_initDLL(kind, devIndex, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M);
    event.endNs = monotonicNs();
    return event;
}

}  // namespace

// Any bad part drops the whole list; empty text splits into one empty part and so reports a bad
// call.
std::vector<CourseCall> parseCourseCalls(const std::string& text, std::string& error) {
    std::vector<CourseCall> calls;
    for (const std::string& part : split(text, ',')) {
        CourseCall call;
        if (!parseCourseCall(part, call)) {
            error = "bad call: \"" + part + "\"";
            return {};
        }
        calls.push_back(call);
    }
    if (calls.empty()) error = "no calls";
    return calls;
}

// A non-call line carries only the kind's name, status and times; number and call are left out and
// parse back as their defaults.
std::string formatEvent(const CourseEvent& event) {
    char text[160];
    const char* name = kEventNames[size_t(event.kind)];
    if (event.kind == CourseEvent::Kind::Call) {
        std::snprintf(text, sizeof text,
                      "call %d %s 0x%04X:%u %s value %" PRId64 " status %d start_ns %" PRId64
                      " end_ns %" PRId64,
                      event.number, event.call.write ? "write" : "read", unsigned(event.call.index),
                      unsigned(event.call.subIndex), courseTypeOf(event.call.type).name,
                      event.call.value, event.status, event.startNs, event.endNs);
    } else {
        std::snprintf(text, sizeof text, "%s status %d start_ns %" PRId64 " end_ns %" PRId64, name,
                      event.status, event.startNs, event.endNs);
    }
    return text;
}

// Words are split on any whitespace; the first must be an event name, so log lines and other
// output yield nothing.
std::optional<CourseEvent> parseEvent(const std::string& line) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    CourseEvent event;
    size_t kind = 0;
    while (kind < std::size(kEventNames) && name != kEventNames[kind]) ++kind;
    if (kind == std::size(kEventNames)) return std::nullopt;
    event.kind = CourseEvent::Kind(kind);
    if (event.kind == CourseEvent::Kind::Call) {
        std::string op;
        std::string object;
        std::string type;
        std::string valueWord;
        in >> event.number >> op >> object >> type >> valueWord >> event.call.value;
        const size_t colon = object.find(':');
        if ((op != "read" && op != "write") || colon == std::string::npos || valueWord != "value" ||
            !parseCallObject(object.substr(0, colon), object.substr(colon + 1), type, event.call))
            return std::nullopt;
        event.call.write = op == "write";
    }
    std::string statusWord;
    std::string startWord;
    std::string endWord;
    in >> statusWord >> event.status >> startWord >> event.startNs >> endWord >> event.endNs;
    // Checking the stream after the last field catches a line cut short, such as one ending after
    // its status.
    if (!in || statusWord != "status" || startWord != "start_ns" || endWord != "end_ns")
        return std::nullopt;
    return event;
}

// sleepUntilNs takes the same scale and epoch, so a time from here or from a schedule can be
// passed to it directly.
int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntilNs(int64_t ns) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}

// runCourse's reopen uses these same bus and data rates.
CourseEvent openCourseAdapter(revadida_DeviceType kind, uint8_t devIndex) {
    CourseEvent event;
    event.kind = CourseEvent::Kind::Open;
    event.startNs = monotonicNs();
    event.status = revadida_initDLL(kind, devIndex, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M);
    event.endNs = monotonicNs();
    return event;
}

CourseEvent closeCourseAdapter(uint8_t devIndex) {
    CourseEvent event;
    event.kind = CourseEvent::Kind::Close;
    event.startNs = monotonicNs();
    event.status = revadida_freeDLL(devIndex);
    event.endNs = monotonicNs();
    return event;
}

void runCourse(uint8_t devIndex, uint8_t nodeId, const std::vector<CourseCall>& calls,
               const CourseSchedule& schedule,
               const std::function<void(const CourseEvent&)>& report) {
    // With neither a count nor an end time the loop could never stop, so nothing runs; an empty
    // list has no call to cycle through.
    if (calls.empty() || (schedule.count == 0 && schedule.untilNs == 0)) return;
    bool reopened = false;
    // n advances only after a call, so the reopen pass below does not use up a call number.
    for (size_t n = 0; schedule.count == 0 || n < schedule.count;) {
        int64_t start = std::max(monotonicNs(), schedule.startAtNs);
        // Moves to the next multiple strictly after start: with a 10 ms period and start at 23 ms
        // the call starts at 30 ms, and at exactly 30 ms it starts at 40 ms.
        if (schedule.periodNs > 0) start = (start / schedule.periodNs + 1) * schedule.periodNs;
        // The end time is checked against the planned start, so no call starts at or after
        // untilNs, although one may still be running when it passes.
        if (schedule.untilNs != 0 && start >= schedule.untilNs) return;
        // The reopen happens once; continue takes the clock again afterwards, since the reopen's
        // own time may have pushed the start past the next multiple.
        if (!reopened && schedule.reopenAtNs != 0 && start >= schedule.reopenAtNs) {
            reopened = true;
            report(reopenAdapter(schedule.kind, devIndex));
            continue;
        }
        sleepUntilNs(start);
        // Calls cycle by number: with 3 calls, call 4 runs calls[1].
        report(runCall(devIndex, nodeId, calls[n % calls.size()], int(n), schedule.timeoutMs));
        ++n;
    }
}

}  // namespace revadidatest
