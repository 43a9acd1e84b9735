// revadida_sdocopy: a second process of the joint library for its bus tests. It finds the test's
// simulator through VK_SIMBUS (inherited), opens device index 0 at 1000 kbit/s, runs a course of
// calls to one node (sdocourse.h), closes the adapter and exits 0. Every event goes to standard
// output as one line (formatEvent): open, each call, a reopen, close. The library's own log lines
// go to standard error, so that standard output holds those lines alone.
//
//   revadida_sdocopy --kind 4|11|42 --calls LIST (--count N | --until-ns T) [--node ID]
//                    [--timeout-ms MS] [--open-at-ns T] [--start-at-ns T] [--period-ms MS]
//                    [--reopen-at-ns T]
//
// T: an absolute CLOCK_MONOTONIC time in ns. --open-at-ns: the open begins then (default: at
// once). --start-at-ns: no call starts before (default: right after the open). --period-ms: each
// call starts on the next multiple of the period (default: back to back).
// --reopen-at-ns: the adapter is closed and opened again before the first call from then on.
// Exit status: 0 after the course, 1 when the adapter did not open, 2 on bad options.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdocourse.h"

namespace {

using revadidatest::CourseEvent;

constexpr uint8_t kDevIndex = 0;

struct Options {
    revadida_DeviceType kind = REVADIDA_DEV_CONTROLCAN;
    uint8_t nodeId = 1;
    int64_t openAtNs = 0;
    std::vector<revadidatest::CourseCall> calls;
    revadidatest::CourseSchedule schedule;
};

bool parseNumber(const char* text, int64_t& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 0);
    return *text != '\0' && *end == '\0' && value >= 0;
}

// The options; an empty string, or why they are refused.
std::string parseOptions(int argc, char** argv, Options& options) {
    bool haveKind = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return name + " wants a value";
        const char* text = argv[i + 1];
        int64_t n = 0;
        if (name == "--calls") {
            std::string error;
            options.calls = revadidatest::parseCourseCalls(text, error);
            if (options.calls.empty()) return error;
            continue;
        }
        if (!parseNumber(text, n)) return name + ": bad number " + text;
        if (name == "--kind" && (n == REVADIDA_DEV_CONTROLCAN || n == REVADIDA_DEV_CANABLE ||
                                 n == REVADIDA_DEV_ZLG_CANFD)) {
            options.kind = revadida_DeviceType(n);
            haveKind = true;
        } else if (name == "--node" && n >= 1 && n <= 127) {
            options.nodeId = uint8_t(n);
        } else if (name == "--open-at-ns") {
            options.openAtNs = n;
        } else if (name == "--timeout-ms" && n > 0 && n <= 60000) {
            options.schedule.timeoutMs = uint32_t(n);
        } else if (name == "--count") {
            options.schedule.count = size_t(n);
        } else if (name == "--start-at-ns") {
            options.schedule.startAtNs = n;
        } else if (name == "--until-ns") {
            options.schedule.untilNs = n;
        } else if (name == "--period-ms" && n <= 60000) {
            options.schedule.periodNs = n * 1000000;
        } else if (name == "--reopen-at-ns") {
            options.schedule.reopenAtNs = n;
        } else {
            return "unknown option or value: " + name + " " + text;
        }
    }
    if (!haveKind) return "--kind is missing";
    if (options.calls.empty()) return "--calls is missing";
    if (options.schedule.count == 0 && options.schedule.untilNs == 0)
        return "--count or --until-ns is missing";
    options.schedule.kind = options.kind;
    return "";
}

// Writes one event as a line, in one write: the reading test never sees half a line.
void emit(int fd, const CourseEvent& event) {
    const std::string line = revadidatest::formatEvent(event) + "\n";
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string error = parseOptions(argc, argv, options);
    if (!error.empty()) {
        std::fprintf(stderr, "revadida_sdocopy: %s\n", error.c_str());
        return 2;
    }
    // The events keep the standard output the process was given; what else writes there (the
    // library's log) goes to standard error.
    const int events = ::dup(STDOUT_FILENO);
    if (events < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 2;

    if (options.openAtNs > 0) revadidatest::sleepUntilNs(options.openAtNs);
    const CourseEvent open = revadidatest::openCourseAdapter(options.kind, kDevIndex);
    emit(events, open);
    if (open.status != 0) return 1;
    revadidatest::runCourse(kDevIndex, options.nodeId, options.calls, options.schedule,
                            [&](const CourseEvent& event) { emit(events, event); });
    emit(events, revadidatest::closeCourseAdapter(kDevIndex));
    ::close(events);
    return 0;
}
