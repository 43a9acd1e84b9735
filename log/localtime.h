// Conversion of a time stamp to local calendar time, shared by the date item and the rolling
// appender's file names. Any thread; localtimeMutex() is the process-wide local-time mutex, the
// innermost lock of the library (taken last, held only around the conversion).
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>

namespace tarvo {

std::mutex& localtimeMutex();

// False when the time stamp has no local calendar time (out of the calendar's range).
bool toLocalCalendarTime(uint64_t secondsSinceEpoch, std::tm* out);

}  // namespace tarvo
