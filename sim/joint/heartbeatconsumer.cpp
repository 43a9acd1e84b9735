/*
 * Tracks when each node's heartbeat was last heard and reports nodes whose heartbeat time, as
 * configured in the consumer heartbeat object, has run out. Each loss is reported once until the
 * node is heard again.
 */
#include "heartbeatconsumer.h"

#include "jointprotocol.h"

namespace simjoint {

void HeartbeatConsumer::heard(uint8_t node, Micros now) {
    if (node >= watch_.size()) return;
    watch_[node] = Watch{now, true, false};
}

std::vector<uint8_t> HeartbeatConsumer::overdue(const ObjectDictionary& od, Micros now) {
    std::vector<uint8_t> lost;
    const uint8_t count = uint8_t(od.getUInt(obj::kConsumerHeartbeat, 0));
    // At most four entries are checked; each holds the node in bits 16 to 23 and the time in
    // milliseconds in the low 16 bits. A node never heard is never reported.
    for (uint8_t k = 1; k <= count && k <= 4; ++k) {
        const uint32_t entry = uint32_t(od.getUInt(obj::kConsumerHeartbeat, k));
        const uint8_t node = uint8_t(entry >> 16);
        const uint16_t timeMs = uint16_t(entry);
        if (node == 0 || node >= watch_.size() || timeMs == 0) continue;
        Watch& w = watch_[node];
        if (w.heard && !w.lost && now - w.last > Micros(int64_t(timeMs) * 1000)) {
            w.lost = true;
            lost.push_back(node);
        }
    }
    return lost;
}

}  // namespace simjoint
