// Linked into every benchmark: they print their own figures only. Before main runs, the loggers of
// the libraries a benchmark links are raised to FATAL, so their console lines (an adapter's
// "open success" and "free dll", a failed read's error) stay out of the benchmark's tables; a fatal
// line would still show.
#include "tarvo_log.h"

namespace {

// The logger names the suite's libraries log under.
constexpr const char* kLibraryLoggers[] = {"root", "app", "revadida", "candrv", "canable"};

struct QuietLibraries {
    QuietLibraries() {
        for (const char* name : kLibraryLoggers)
            tarvo::LoggerManager::instance()->getLogger(name)->setLevel(tarvo::LogLevel::FATAL);
    }
} quietLibraries;

}  // namespace
