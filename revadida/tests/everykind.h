// everykind.h - the adapter kinds a bus test of the joint library runs through: ControlCAN (4),
// CANable (11) and ZLG (42), with a name for each case ("kind4") and a node id of its own for
// each kind. The joint library keeps what each node owes, and which of its objects other clients
// use, for as long as it is loaded, and the kinds share device index 0: a case that counts on the
// library knowing nothing of its node from the cases before it (in one process) puts its node at
// first, first + 1 or first + 2.
//
//   INSTANTIATE_TEST_SUITE_P(Kinds4And11And42, SomeTest, everyKind(), kindName);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "revadida.h"

namespace revadidatest {

inline auto everyKind() {
    return ::testing::Values(REVADIDA_DEV_CONTROLCAN, REVADIDA_DEV_CANABLE, REVADIDA_DEV_ZLG_CANFD);
}

inline std::string kindName(const ::testing::TestParamInfo<revadida_DeviceType>& info) {
    return "kind" + std::to_string(int(info.param));
}

inline uint8_t nodeForKind(uint8_t first, revadida_DeviceType kind) {
    switch (kind) {
        case REVADIDA_DEV_CONTROLCAN:
            return first;
        case REVADIDA_DEV_CANABLE:
            return uint8_t(first + 1);
        default:
            return uint8_t(first + 2);
    }
}

}  // namespace revadidatest
