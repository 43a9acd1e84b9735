// The modules of vk_jointsim, in start order. Each module adds one line here.
#include "gsusbmodule.h"
#include "jointmodule.h"
#include "simmodule.h"

namespace sim {

std::vector<std::unique_ptr<SimModule>> makeSimModules() {
    std::vector<std::unique_ptr<SimModule>> modules;
    modules.push_back(makeJointModule());
    modules.push_back(gsusb_sim::makeGsUsbModule());
    return modules;
}

}  // namespace sim
