// The SDO requests the joint library hands over to one node, counted by its send callback (the
// master's aborts ask for nothing): revadida_setSendDataCallBack(sentrequests::count<kJoint>).
#pragma once

#include <atomic>
#include <cstdint>

#include "revadida.h"

namespace sentrequests {

inline std::atomic<long> counted{0};

template <uint8_t kNode>
void count(uint8_t, const _revadida_CanMsg* frame) {
    if (frame->id == 0x600u + kNode && frame->data[0] != 0x80) ++counted;
}

}  // namespace sentrequests
