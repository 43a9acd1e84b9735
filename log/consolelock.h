// The one lock of the process's standard output inside the library: every logger has its own
// console appender, and without a common lock two loggers writing at once would mix their lines
// item by item. Taken after an appender's (and the shared file) mutex, before the local-time
// mutex; held for one whole line.
#pragma once

#include <mutex>

namespace tarvo {

std::mutex& consoleMutex();

}  // namespace tarvo
