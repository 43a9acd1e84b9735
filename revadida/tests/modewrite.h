// modewrite.h - one timed write of the joint's mode of operation (kModeOfOperation), as the joint
// library's bus tests make them in turn with a value the joint takes and one it refuses: the value,
// the call's status, when the call began and ended, and how long its thread waited for a processor
// meanwhile.
#pragma once

#include <chrono>
#include <cstdint>

#include "processorwait.h"
#include "revadida.h"
#include "revadidabench.h"

namespace revadidatest {

struct ModeWrite {
    int8_t value = 0;
    int status = -1;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
    std::chrono::nanoseconds heldOff{0};  // waited for a processor, ready to run, during the call

    double tookMs() const { return std::chrono::duration<double, std::milli>(end - start).count(); }
};

// Writes value to the joint kJoint on adapter kBus0 with a time-out of timeoutMs.
inline ModeWrite writeMode(int8_t value, uint32_t timeoutMs) {
    ModeWrite write;
    write.value = value;
    const std::chrono::nanoseconds waitedBefore = processorWait();
    write.start = std::chrono::steady_clock::now();
    write.status = revadida_writeDirectory(kBus0, kJoint, kModeOfOperation, 0, REVADIDA_INT8,
                                           &write.value, timeoutMs);
    write.end = std::chrono::steady_clock::now();
    write.heldOff = processorWait() - waitedBefore;
    return write;
}

}  // namespace revadidatest
