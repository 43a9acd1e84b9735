// simbench.h - the simulated bench of the joint library's tests: one in-process simulator with
// two buses at 1000 kbit/s on a socket path of this test process (in VK_SIMBUS before any
// adapter opens) and a virtual gs_usb adapter on each bus. Adapters of every kind reach bus N
// as device index N.
//
// Threads: instance() from test threads; the simulator runs its own threads until exit.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "jointparticipant.h"
#include "revadida.h"
#include "simmodule.h"
#include "simulator.h"
#include "testbus.h"

namespace revadidatest {

constexpr uint8_t kBus0 = 0;
constexpr uint8_t kBus1 = 1;
constexpr uint32_t kBusBitrate = 1000000;

class SimBench {
public:
    static SimBench& instance();
    sim::Simulator& simulator() { return bus_.simulator; }
    sim::Bus& bus(unsigned index) { return bus_.simulator.bus(index); }

private:
    SimBench();
    sim::TestBus bus_;
    std::unique_ptr<sim::SimModule> gsUsb_;
};

// The virtual gs_usb adapters of every bus of simulator; stop() them before the simulator stops.
std::unique_ptr<sim::SimModule> startGsUsbAdapters(sim::Simulator& simulator);

// Opens devIndex with the adapter kind at 1000 kbit/s; status of revadida_initDLL.
int openAdapter(revadida_DeviceType type, uint8_t devIndex);

// A simulated joint with nodeId, attached and powered on.
std::unique_ptr<sim::JointParticipant> makeJoint(sim::Bus& bus, uint8_t nodeId);

// Milliseconds since start.
inline long long elapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace revadidatest
