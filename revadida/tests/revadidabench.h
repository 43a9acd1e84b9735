// revadidabench.h - the simulated bench of one joint library test: the kit's bench
// (simkit::TestBench) with two buses at 1000 kbit/s, a virtual gs_usb adapter on each, and the
// simulated joints the test's options name (none by default). Adapters of every kind reach bus N
// as device index N.
//
// The library keeps its adapters open across tests until they are closed, so the destructor
// closes devices kBus0 and kBus1 before the buses go, also when a test stopped half-way.
//
// Threads: construct and destroy on the test's thread; the simulator runs its own threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "revadida.h"
#include "testbench.h"

namespace revadidatest {

constexpr uint8_t kBus0 = 0;
constexpr uint8_t kBus1 = 1;

// The joint of the benches' joint options {"--joints", "0:1"}, and some of its objects.
constexpr uint8_t kJoint = 1;
constexpr uint16_t kModeOfOperation = 0x6060;  // int8: takes kTaken, refuses kRefused (and others)
constexpr uint16_t kModeDisplay = 0x6061;      // int8: the mode of operation, read-only
constexpr uint16_t kPositionActual = 0x6064;   // int32, read-only
constexpr int8_t kTaken = 1;
constexpr int8_t kRefused = 99;
constexpr int kRefusedStatus = 8;  // of a write the joint refused (or left unanswered)
constexpr uint16_t kProfileAcceleration = 0x6083;  // uint32: any value is taken

class RevadidaBench {
public:
    // jointArgs: vk_jointsim's joint options, e.g. {"--joints", "0:1"}.
    explicit RevadidaBench(const std::vector<std::string>& jointArgs = {"--no-joints"});
    ~RevadidaBench();
    RevadidaBench(const RevadidaBench&) = delete;
    RevadidaBench& operator=(const RevadidaBench&) = delete;

    simkit::TestBench& sim() { return sim_; }
    sim::Bus& bus(unsigned index) { return sim_.bus(index); }

private:
    simkit::TestBench sim_;
};

// Opens devIndex with the adapter kind at 1000 kbit/s; status of revadida_initDLL.
int openAdapter(revadida_DeviceType type, uint8_t devIndex);

// Milliseconds since start.
inline long long elapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace revadidatest
