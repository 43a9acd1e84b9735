// accessorbench.h - the bench of the accessor tests: one simulated bench (simkit::TestBench) for
// the whole test program, its bus 0 at 1000 kbit/s opened by the joint library as device index
// 0, and simulated joints on that bus for the remote accessors. A helper records the frames that
// the library hands to the adapter.
//
// Threads: used from the test thread; the simulator, its bus thread (which drives the joints)
// and the library run their own threads until every test has run, when the adapter is closed
// and the bench taken down. The frame record is written by whichever thread the library sends
// on and guarded by its own mutex.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "revadida.h"

namespace accessortest {

constexpr uint8_t kDevice = 0;
constexpr uint8_t kClosedDevice = 7;  // never opened
constexpr uint32_t kBusBitrate = 1000000;

// Starts the simulated bench (once) and opens device kDevice (once); false when either failed.
bool openBench();

// Puts a simulated joint with this node id on bus 0, once per node id; it stays until the
// process ends. deviceName replaces the preset's 0x1008 when not empty; overrides set power-on
// values, keyed index << 8 | subindex. True once the joint answers SDO requests.
bool addJoint(uint8_t nodeId, const std::string& deviceName = std::string(),
              const std::vector<std::pair<uint32_t, double>>& overrides = {});

// Frames the library handed to the adapter since the last clearSentFrames(); recording runs
// from the first call of clearSentFrames() on.
void clearSentFrames();
std::vector<_revadida_CanMsg> sentFrames();
// The SDO requests among them that went to nodeId.
std::vector<_revadida_CanMsg> sdoRequestsTo(uint8_t nodeId);

// Reads an object of nodeId other than (index, subIndex), then clearSentFrames(): the joint's
// last answer names another object, so a call of (index, subIndex) that follows needs no marker
// (none of its answers can come right behind one like it) and sends exactly its request.
void answerOfAnotherObjectLast(uint8_t nodeId, uint16_t index, uint8_t subIndex);

}  // namespace accessortest
