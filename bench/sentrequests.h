// The SDO requests the joint library hands over to the nodes, counted by its send callback (the
// master's aborts ask for nothing): revadida_setSendDataCallBack(sentrequests::count).
// Of them, the initiate requests are counted apart: a call sends one, and one more when a marker
// goes before it.
#pragma once

#include <atomic>
#include <cstdint>

#include "revadida.h"

namespace sentrequests {

inline std::atomic<long> counted{0};
inline std::atomic<long> initiates{0};

inline void count(uint8_t, const _revadida_CanMsg* frame) {
    const bool toNode = frame->id > 0x600u && frame->id <= 0x67Fu;
    if (!toNode || frame->data[0] == 0x80) return;
    ++counted;
    const uint8_t command = uint8_t(frame->data[0] >> 5);
    if (command == 1 || command == 2) ++initiates;  // initiate download, initiate upload
}

}  // namespace sentrequests
