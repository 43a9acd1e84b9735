// The adapter kinds the joint library's benchmarks run through, with the names they print, in
// the order of their rows. Constants only.
#pragma once

#include "revadida.h"

namespace benchkinds {

struct Kind {
    revadida_DeviceType type;
    const char* name;
};

inline constexpr Kind kKinds[] = {{REVADIDA_DEV_CONTROLCAN, "ControlCAN (4)"},
                                  {REVADIDA_DEV_CANABLE, "CANable (11)"},
                                  {REVADIDA_DEV_ZLG_CANFD, "ZLG CAN-FD (42)"}};

}  // namespace benchkinds
