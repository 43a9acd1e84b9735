#include "testbus.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace simkit {

namespace {

// VK_SIMBUS is in the environment from the process's start (empty reads as unset): a variable
// added later makes the C library move the environment, and a thread reading it at that moment
// (QtTest's watchdog at each test function, a logger's time zone) reads freed memory. Setting an
// existing variable only swaps its string, which stays valid.
const bool kSocketVariableReserved = ::setenv("VK_SIMBUS", "", 0) == 0;

}  // namespace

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
