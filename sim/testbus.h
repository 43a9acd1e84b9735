// For tests of any folder: a simulator started in-process on a socket path of its own, which is
// also put in VK_SIMBUS so that the adapter stand-ins of this process find it. Stopped (and the
// socket removed) by the destructor. Construct and destroy on the test's main thread.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "simulator.h"

namespace sim {

class TestBus {
public:
    explicit TestBus(SimulatorConfig config = SimulatorConfig()) {
        static std::atomic<unsigned> counter{0};
        const char* dir = std::getenv("TMPDIR");
        config.socketPath = std::string(dir && *dir ? dir : "/tmp") + "/vk-simbus-test-" +
                            std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".sock";
        ::setenv("VK_SIMBUS", config.socketPath.c_str(), 1);
        std::string error;
        if (!simulator.start(config, error)) throw std::runtime_error(error);
    }
    ~TestBus() { simulator.stop(); }
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    const std::string& path() const { return simulator.socketPath(); }

    Simulator simulator;
};

}  // namespace sim
