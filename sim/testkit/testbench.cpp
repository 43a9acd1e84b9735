/*
 * Starts the bench's vk_jointsim host with a socket path of its own placed ahead of the test's
 * options. It looks joints up first in the host's joint module and then among those added later.
 * Joints added later are owned here and dropped before the host stops, so none outlives its bus.
 */
#include "testbench.h"

#include <stdexcept>

#include "jointmodule.h"
#include "testbus.h"

namespace simkit {

TestBench::TestBench(const std::vector<std::string>& args) : socketPath_(claimSocketPath()) {
    std::vector<std::string> all{"--socket", socketPath_};
    all.insert(all.end(), args.begin(), args.end());
    std::string error;
    if (host_.start(all, error) != sim::SimHost::Start::Running)
        throw std::runtime_error("simulated bench: " + error);
}

TestBench::~TestBench() { stop(); }

void TestBench::stop() {
    {
        std::lock_guard<std::mutex> lock(addedMutex_);
        added_.clear();  // detached while the buses still run
    }
    host_.stop();
}

sim::JointParticipant* TestBench::findJoint(uint8_t nodeId, unsigned bus) {
    // module() may give null, and then only the added joints are searched.
    if (auto* joints = host_.module<sim::JointModule>()) {
        if (sim::JointParticipant* joint = joints->participant(bus, nodeId)) return joint;
    }
    std::lock_guard<std::mutex> lock(addedMutex_);
    for (const auto& [onBus, joint] : added_)
        if (onBus == bus && joint->nodeId() == nodeId) return joint.get();
    return nullptr;
}

sim::JointParticipant& TestBench::joint(uint8_t nodeId, unsigned bus) {
    sim::JointParticipant* joint = findJoint(nodeId, bus);
    if (!joint)
        throw std::out_of_range("no simulated joint " + std::to_string(nodeId) + " on bus " +
                                std::to_string(bus));
    return *joint;
}

sim::JointParticipant& TestBench::addJoint(const simjoint::JointConfig& config, unsigned bus) {
    if (bus >= host_.simulator().busCount())
        throw std::out_of_range("no bus " + std::to_string(bus) + " on the simulated bench");
    // The lookup also covers the joints from the options, so a node id given by --joints is
    // refused here too.
    if (findJoint(config.nodeId, bus))
        throw std::invalid_argument("bus " + std::to_string(bus) + " already carries joint " +
                                    std::to_string(config.nodeId));
    auto joint = std::make_unique<sim::JointParticipant>(host_.simulator().bus(bus), config,
                                                         sim::JointParticipant::Log());
    joint->attach();
    // The lock covers only the list; addJoint runs on the test's thread alone, so the check above
    // and this insertion do not race with another add.
    std::lock_guard<std::mutex> lock(addedMutex_);
    added_.emplace_back(bus, std::move(joint));
    // The unique_ptr keeps the joint at a fixed address, so this reference stays valid as added_
    // grows, until stop().
    return *added_.back().second;
}

}  // namespace simkit
