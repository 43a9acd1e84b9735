#include "stackevents.h"

namespace revadida {

StackEvents& StackEvents::instance() {
    // Never destroyed: receive threads may still notify while the library unloads.
    static StackEvents* events = new StackEvents;
    return *events;
}

void StackEvents::notify() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++sequence_;
    }
    cv_.notify_all();
}

uint64_t StackEvents::sequence() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sequence_;
}

}  // namespace revadida
