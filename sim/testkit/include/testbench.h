// The simulated bench of every test in the suite: vk_jointsim's host (simulator, simulated joints,
// virtual gs_usb adapters) started in-process on a socket path of this test process, which is
// also put in VK_SIMBUS so that every adapter kind of this process (ControlCAN and ZLG stand-ins,
// gs_usb through vk_canable) finds its bus N as device index N. Stopped, and its socket removed,
// by the destructor: close every adapter of the bench before it goes.
//
//   simkit::TestBench bench({"--joints", "0:3,7"});             // two joints on bus 0
//   simkit::TestBench bench({"--buses", "2", "--no-joints"});   // two empty buses
//   bench.control("joint bus=0 node=3 silent on");                // a fault, as a script would
//   bench.joint(3).inspect([](const simjoint::SimJoint& j) { return j.nmtState(); });
//
// A test that needs a joint the options cannot describe (a device name of its own, say) adds it
// to the running bench with addJoint(). Tests that want a bare simulator with their own
// participants use sim::TestBus (testbus.h); a second participant for a bench's bus, in process,
// is simkit::BusPeer (buspeer.h) on bench.bus(N).
//
// Threads: construct, destroy and addJoint() on one thread (the test's); stop() on any one thread
// while no other call runs; the rest from any thread. addedMutex_ guards the list of added joints.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "jointparticipant.h"
#include "simhost.h"
#include "simjoint.h"

namespace simkit {

class TestBench {
public:
    // args as vk_jointsim takes them ("--socket" is the bench's own); without "--joints" or
    // "--no-joints" bus 0 carries joints 1 and 2, as vk_jointsim does. Throws std::runtime_error
    // when the simulator or a module does not start.
    explicit TestBench(const std::vector<std::string>& args = {});
    ~TestBench();
    TestBench(const TestBench&) = delete;
    TestBench& operator=(const TestBench&) = delete;

    // Takes the bench down before it goes, as a simulator that quits: the added joints, the
    // modules, then the simulator. Stop the bench this way, never its simulator alone (the
    // modules' participants would outlive their buses). The destructor stops it too.
    void stop();

    const std::string& socketPath() const { return socketPath_; }
    sim::Simulator& simulator() { return host_.simulator(); }
    sim::Bus& bus(unsigned index) { return host_.simulator().bus(index); }

    // Runs a CONTROL command as the socket's CONTROL message does; the reply ("ok ..." or
    // "error ...").
    std::string control(const std::string& text) { return host_.simulator().execute(text); }

    // The simulated joint nodeId on bus; throws std::out_of_range when there is none.
    sim::JointParticipant& joint(uint8_t nodeId, unsigned bus = 0);

    // Puts a joint of this configuration on bus and powers it on; it stays until the bench goes.
    // Throws std::out_of_range when bus does not exist, std::invalid_argument when bus already
    // carries a joint with that node id.
    sim::JointParticipant& addJoint(const simjoint::JointConfig& config, unsigned bus = 0);

private:
    sim::JointParticipant* findJoint(uint8_t nodeId, unsigned bus);

    std::string socketPath_;
    sim::SimHost host_;
    std::mutex addedMutex_;
    std::vector<std::pair<unsigned, std::unique_ptr<sim::JointParticipant>>> added_;
};

}  // namespace simkit
