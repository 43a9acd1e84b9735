// A part of vk_jointsim that lives on the buses: the simulated joints, the virtual gs_usb
// adapters. Each module brings its options and its CONTROL words; main builds the modules listed
// in makeSimModules() (simmodules.cpp, one line per module), parses all options, starts the
// simulator, then starts the modules in list order, and stops them in reverse order before the
// simulator stops. All calls come from the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "optiontable.h"
#include "simulator.h"

namespace sim {

class SimModule {
public:
    virtual ~SimModule() = default;
    virtual void addOptions(OptionTable& options) { (void)options; }
    // Attach participants, register command words (simulator.commands()), set USB devices.
    virtual bool start(Simulator& simulator, std::string& error) = 0;
    // Detach everything attached in start(); the simulator still runs.
    virtual void stop() {}
};

std::vector<std::unique_ptr<SimModule>> makeSimModules();

}  // namespace sim
