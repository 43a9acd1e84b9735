#include "testbench.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace simkit {

namespace {

std::string uniqueSocketPath() {
    static std::atomic<unsigned> counter{0};
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vk-simbus-test-" +
           std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".sock";
}

}  // namespace

TestBench::TestBench(const std::vector<std::string>& args) : socketPath_(uniqueSocketPath()) {
    ::setenv("VK_SIMBUS", socketPath_.c_str(), 1);
    std::vector<std::string> all{"--socket", socketPath_};
    all.insert(all.end(), args.begin(), args.end());
    std::string error;
    if (host_.start(all, error) != sim::SimHost::Start::Running)
        throw std::runtime_error("simulated bench: " + error);
}

TestBench::~TestBench() { host_.stop(); }

sim::JointParticipant& TestBench::joint(uint8_t nodeId, unsigned bus) {
    auto* joints = host_.module<sim::JointModule>();
    sim::JointParticipant* joint = joints ? joints->participant(bus, nodeId) : nullptr;
    if (!joint)
        throw std::out_of_range("no simulated joint " + std::to_string(nodeId) + " on bus " +
                                std::to_string(bus));
    return *joint;
}

}  // namespace simkit
