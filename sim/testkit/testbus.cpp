#include "testbus.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace simkit {

std::string claimSocketPath() {
    static std::atomic<unsigned> counter{0};
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vk-simbus-test-" +
                       std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".sock";
    ::setenv("VK_SIMBUS", path.c_str(), 1);
    return path;
}

}  // namespace simkit

namespace sim {

TestBus::TestBus(SimulatorConfig config) {
    config.socketPath = simkit::claimSocketPath();
    std::string error;
    if (!simulator.start(config, error)) throw std::runtime_error(error);
}

}  // namespace sim
