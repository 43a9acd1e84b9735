#include "realtimeclass.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace realtimeclass {

namespace {

bool setFifo(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // 0: the calling thread.
    return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

}  // namespace

bool request() {
    if (setFifo(kPriority)) return true;
    // Without the capability the limit decides; one below kPriority still serves.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur < 1) return false;
    return setFifo(int(std::min<rlim_t>(limit.rlim_cur, kPriority)));
}

bool held() {
    const int policy = sched_getscheduler(0);
    if (policy < 0) return false;
    const int kind = policy & ~SCHED_RESET_ON_FORK;
    return kind == SCHED_FIFO || kind == SCHED_RR;
}

}  // namespace realtimeclass
