// One classic CAN frame as the simulated joint sees it, in and out.
// Plain value type; the joint library never shares one between threads.
#pragma once

#include <cstdint>

namespace simjoint {

struct JointFrame {
    uint32_t id = 0;        // 11-bit or 29-bit identifier, no flag bits
    bool extended = false;  // 29-bit identifier
    bool remote = false;    // remote transmission request
    uint8_t length = 0;     // 0 to 8
    uint8_t data[8] = {};
};

}  // namespace simjoint
