// The bench of revadida_sdo_faults: one simulated joint on a bus paced at 1000 kbit/s that the
// adapter opens, and the calls most of its rows make: writes of the mode of operation 0x6060, a
// mode the joint takes (1) and a value it refuses (99), in turn, tallied as they return.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "revadida.h"
#include "testbench.h"

namespace sdofaults {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBitrate = 1000000;
constexpr uint8_t kLossJoint = 1;
constexpr uint16_t kModeOfOperation = 0x6060;
// The rows that run for a minute per adapter kind.
constexpr auto kMinuteRun = std::chrono::seconds(60);

// A paced bench with one joint of node id joint. The loss runs share node id 1, so that every
// adapter kind meets the same frames lost (the joint draws them from a sequence seeded by its node
// id). Every other case and adapter kind talks to a joint of a node id of its own: the library
// keeps what a joint still owes pending across a close and a new open of the adapter (the joint
// outlives the handle), and the joint of an earlier case, gone with its bench, never answers it.
struct JointBench {
    explicit JointBench(uint8_t node = freshJoint());

    static uint8_t freshJoint();
    // A fault command (or query) of the joint; whether the joint took it.
    bool control(const std::string& command);
    // The joint's value of index:subIndex as the simulator reads it (0 when it cannot).
    uint32_t get(uint16_t index, uint8_t subIndex);

    const uint8_t joint;
    simkit::TestBench bench;
};

// Opens the adapter of type on the bench's bus (device index 0) at 1000 kbit/s.
bool open(revadida_DeviceType type);

// Call i of a run (from 0): writes 1 (even i) or 99 to 0x6060 of joint with timeoutMs; its status.
int writeMode(uint8_t joint, int i, uint32_t timeoutMs);

// Writes of 1 and 99 in turn: how many of each, the writes of 99 that returned 0 and the writes
// of 1 that failed, the requests the library sent for them (its markers among them), and the
// joint's aborts of its markers over the run's time (revadida_markeraborts.h).
struct AskedFigures {
    bool ran = false;
    int refusedWrites = 0;
    int refusedAsSuccess = 0;
    int takenWrites = 0;
    int takenFailed = 0;
    long requests = 0;
    long abortedMarkers = 0;
    double seconds = 0;

    int calls() const { return refusedWrites + takenWrites; }
    double abortedMarkersPerMinute() const {
        return seconds > 0 ? 60 * double(abortedMarkers) / seconds : 0;
    }
    // Call i of a run (from 0) wrote 1 (taken) or 99 (refused, odd i) and ended with status.
    void account(int i, int status);
};

}  // namespace sdofaults
