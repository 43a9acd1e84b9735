// The heartbeat consumer of the joint (CiA 301 object 0x1016): watches the heartbeats of the
// nodes its entries name and reports each one that stays away longer than its time. A node is
// watched from its first heartbeat on. SimJoint feeds it and turns a loss into the fault 0x8130.
// Runs on the joint's thread; no lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nmtslave.h"
#include "objectdictionary.h"

namespace simjoint {

class HeartbeatConsumer {
public:
    // A heartbeat or boot-up frame of another node.
    void heard(uint8_t node, Micros now);
    // Nodes whose heartbeat is overdue by the times of 0x1016; each loss is reported once.
    std::vector<uint8_t> overdue(const ObjectDictionary& od, Micros now);
    void reset() { watch_ = {}; }

private:
    struct Watch {
        Micros last{0};
        bool heard = false;
        bool lost = false;
    };
    std::array<Watch, 128> watch_{};
};

}  // namespace simjoint
