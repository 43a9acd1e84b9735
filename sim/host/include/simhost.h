// One simulator with its modules, set up from vk_jointsim's command line: the simulator's own
// options (socket, buses, rates, pacing, capture, start-up faults) and every module's options.
// vk_jointsim runs one until it is signalled; tests run one in-process (sim/testkit).
//
// Threads: start() and stop() from one controlling thread; simulator() from any thread between
// them. The modules are started in list order and stopped in reverse before the simulator stops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "simmodule.h"
#include "simulator.h"

namespace sim {

class SimHost {
public:
    SimHost();
    ~SimHost();  // stops
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    enum class Start { Running, Help, BadOptions, Failed };
    // args as on the command line, without the program name. Help: "--help" was given and
    // nothing started. BadOptions / Failed (error set): a refused option; a simulator that cannot
    // start, a module that fails or a start-up fault refused (everything started is stopped).
    Start start(const std::vector<std::string>& args, std::string& error);
    void stop();

    std::string usage(const std::string& program) const;
    bool paced() const { return config_.pacing; }

    Simulator& simulator() { return simulator_; }
    // The started module of type M, or nullptr.
    template <class M>
    M* module() {
        for (size_t i = 0; i < started_; ++i)
            if (auto* m = dynamic_cast<M*>(modules_[i].get())) return m;
        return nullptr;
    }

private:
    void addOwnOptions();

    SimulatorConfig config_;
    unsigned busCount_ = 1;
    std::vector<uint32_t> rates_{1000000};
    std::vector<std::string> startupCommands_;
    bool help_ = false;
    OptionTable options_;
    std::vector<std::unique_ptr<SimModule>> modules_;
    size_t started_ = 0;
    Simulator simulator_;
};

}  // namespace sim
