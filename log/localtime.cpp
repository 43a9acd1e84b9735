#include "localtime.h"

namespace tarvo {

std::mutex& localtimeMutex() {
    // Never destroyed: a late statement at process exit may still format a date.
    static std::mutex* const localtime_mutex = new std::mutex();
    return *localtime_mutex;
}

bool toLocalCalendarTime(uint64_t secondsSinceEpoch, std::tm* out) {
    // Reentrant form: the result lands in the caller's record, never in a shared static one.
    const auto t = static_cast<std::time_t>(secondsSinceEpoch);
    return localtime_r(&t, out) != nullptr;
}

}  // namespace tarvo
