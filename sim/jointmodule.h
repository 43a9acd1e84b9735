// The simulated joints of vk_jointsim as a SimModule: the options that say which joints sit on
// which bus with which preset, and the CONTROL word "joint" that injects their faults.
// All calls come from main's thread, except the "joint" command handler (any thread).
#pragma once

#include <memory>

#include "simmodule.h"

namespace sim {

std::unique_ptr<SimModule> makeJointModule();

}  // namespace sim
