// othermaster.h - another master on a simulated bus, for the joint library's bus tests: from
// construction to destruction it reads the objects it is given from one node, in turn, one every
// period (expedited upload requests on the node's request identifier, 0x600 + node id), and counts
// its reads. It only asks: the node's answers go to whoever listens.
//
//   OtherMaster other(bench.bus(kBus0), kJoint, {kMarkerObjects.begin(), kMarkerObjects.end()},
//                     milliseconds(10));
//
// Threads: construct and destroy on the test's thread (not a bus callback); the reads go out from
// a thread of its own; readsOf() from any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bus.h"
#include "periodicsender.h"

namespace revadidatest {

struct SdoObject {
    uint16_t index;
    uint8_t subIndex;
};

// The four objects every device has and the joint library asks for as markers: device type, the
// identity object's vendor id, error register and the identity object's highest sub-index.
constexpr std::array<SdoObject, 4> kMarkerObjects{
    {{0x1000, 0}, {0x1018, 1}, {0x1001, 0}, {0x1018, 0}}};

class OtherMaster {
public:
    OtherMaster(sim::Bus& bus, uint8_t nodeId, const std::vector<SdoObject>& objects,
                std::chrono::milliseconds period);

    // How many reads of objects[k] went out so far.
    size_t readsOf(size_t k) const;

private:
    const size_t objects_;
    simkit::PeriodicSender sender_;
};

}  // namespace revadidatest
