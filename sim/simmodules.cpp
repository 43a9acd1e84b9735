// The modules of vk_jointsim, in start order. Each module adds one line here.
#include "simmodule.h"

#ifdef VK_SIM_JOINTS
#include "jointmodule.h"
#endif
#ifdef VK_SIM_GSUSB
#include "gsusbmodule.h"
#endif

namespace sim {

std::vector<std::unique_ptr<SimModule>> makeSimModules() {
    std::vector<std::unique_ptr<SimModule>> modules;
#ifdef VK_SIM_JOINTS
    modules.push_back(makeJointModule());
#endif
#ifdef VK_SIM_GSUSB
    modules.push_back(gsusb_sim::makeGsUsbModule());
#endif
    return modules;
}

}  // namespace sim
