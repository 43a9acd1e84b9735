#include "revadidabench.h"

#include <gtest/gtest.h>

namespace revadidatest {
namespace {

std::vector<std::string> benchArgs(const std::vector<std::string>& jointArgs) {
    std::vector<std::string> args{"--buses", "2", "--rate", "1000000"};
    args.insert(args.end(), jointArgs.begin(), jointArgs.end());
    return args;
}

}  // namespace

RevadidaBench::RevadidaBench(const std::vector<std::string>& jointArgs)
    : sim_(benchArgs(jointArgs)) {}

RevadidaBench::~RevadidaBench() {
    revadida_freeDLL(kBus0);
    revadida_freeDLL(kBus1);
}

int openAdapter(revadida_DeviceType type, uint8_t devIndex) {
    return revadida_initDLL(type, devIndex, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M);
}

void meetJoint(uint8_t devIndex, uint8_t nodeId) {
    constexpr int kReads = 20;
    constexpr uint32_t kMeetMs = 2000;
    for (int i = 0; i < kReads; ++i) {
        uint32_t value = 0;
        const uint16_t index = i % 2 == 0 ? 0x6041 : 0x6061;
        const revadida_DataType type = i % 2 == 0 ? REVADIDA_UINT16 : REVADIDA_INT8;
        EXPECT_EQ(0, revadida_readDirectory(devIndex, nodeId, index, 0, type, &value, kMeetMs))
            << "read " << i << " of 0x" << std::hex << index;
    }
}

}  // namespace revadidatest
