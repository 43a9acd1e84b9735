// stacklock.h - the CANopen stack as the joint library sees it, and a scoped hold of the
// stack's one critical section (re-entrant for the thread holding it).
//
// Callers on API threads take it around each single call into the stack, never while they
// wait for a node; the receive and timer threads hold it while they dispatch.
#pragma once

#include "canopen.h"

namespace revadida {

class StackLock {
public:
    StackLock() { EnterMutex(); }
    ~StackLock() { LeaveMutex(); }
    StackLock(const StackLock&) = delete;
    StackLock& operator=(const StackLock&) = delete;
};

}  // namespace revadida
