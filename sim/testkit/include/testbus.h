// The bare simulator of the test kit, for the lower-level tests that put a participant or a USB
// device of their own on a bus (a loop-back gs_usb device, a raw client) and want nothing else
// there: a sim::Simulator started in-process on a socket path of this test process, which is also
// put in VK_SIMBUS so that the adapters of this process find it. Stopped (and the socket removed)
// by the destructor. Tests that want joints or the virtual gs_usb adapters use simkit::TestBench.
//
// Threads: construct and destroy on the test's main thread.
#pragma once

#include <string>

#include "simulator.h"

namespace simkit {

// A socket path that no other bench of this process has used, set as VK_SIMBUS. Alone (no
// simulator started on it) it keeps the adapters of a test from finding any simulator running on
// the machine.
std::string claimSocketPath();

}  // namespace simkit

namespace sim {

class TestBus {
public:
    // Throws std::runtime_error when the simulator does not start.
    explicit TestBus(SimulatorConfig config = SimulatorConfig());
    ~TestBus() { simulator.stop(); }
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    const std::string& path() const { return simulator.socketPath(); }

    Simulator simulator;
};

}  // namespace sim
