/*
 * Builds one shared simulated bench on first use: a test bus whose simulator carries two buses at
 * the bench bitrate, with the virtual gs_usb adapters started on it. openAdapter brings the bench
 * up before opening any adapter through the library.
 */
#include "simbench.h"

#include <stdexcept>
#include <string>

#include "gsusbmodule.h"

namespace revadidatest {
namespace {

sim::SimulatorConfig benchConfig() {
    sim::SimulatorConfig config;
    config.bitrates = {kBusBitrate, kBusBitrate};
    return config;
}

}  // namespace

SimBench& SimBench::instance() {
    // Never destroyed: adapters may still be open while the test program exits.
    static SimBench* bench = new SimBench;
    return *bench;
}

// bus_ is declared before gsUsb_, so the simulator exists when the adapters start on it.
SimBench::SimBench() : bus_(benchConfig()), gsUsb_(startGsUsbAdapters(bus_.simulator)) {}

std::unique_ptr<sim::SimModule> startGsUsbAdapters(sim::Simulator& simulator) {
    auto module = gsusb_sim::makeGsUsbModule();
    std::string error;
    if (!module->start(simulator, error))
        throw std::runtime_error("virtual gs_usb adapters: " + error);
    return module;
}

int openAdapter(revadida_DeviceType type, uint8_t devIndex) {
    // Called only for its side effect: the bench and its adapters must exist before the library
    // opens one.
    SimBench::instance();
    return revadida_initDLL(type, devIndex, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M);
}

std::unique_ptr<sim::JointParticipant> makeJoint(sim::Bus& bus, uint8_t nodeId) {
    simjoint::JointConfig config;
    config.nodeId = nodeId;
    auto joint = std::make_unique<sim::JointParticipant>(bus, config, nullptr);
    joint->attach();
    return joint;
}

}  // namespace revadidatest
