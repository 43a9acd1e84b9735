/*
 * Sets up each row's paced bench around one joint and reaches the joint through the simulator's
 * text control commands. It also opens the adapter and makes mode-of-operation writes that
 * alternate by call index, with AskedFigures tallying their outcomes by that parity.
 */
#include "revadida_faultbench.h"

#include <cstdio>
#include <string>

namespace sdofaults {

JointBench::JointBench(uint8_t node)
    : joint(node),
      bench({"--rate", std::to_string(kBitrate), "--pacing", "--joints",
             "0:" + std::to_string(joint)}) {}

uint8_t JointBench::freshJoint() {
    // Starts at the loss runs' node id, so the first fresh joint is 2, the next 3, and so on for
    // each bench built with the default.
    static uint8_t last = kLossJoint;
    return ++last;
}

bool JointBench::control(const std::string& command) {
    const std::string node = "joint bus=0 node=" + std::to_string(joint) + " ";
    return bench.control(node + command).rfind("ok", 0) == 0;
}

uint32_t JointBench::get(uint16_t index, uint8_t subIndex) {
    char object[16];
    std::snprintf(object, sizeof object, "%04X:%X", unsigned(index), unsigned(subIndex));
    const std::string reply =
        bench.control("joint bus=0 node=" + std::to_string(joint) + " get " + object);
    // A reply not beginning with "ok " reads as 0, the same as a stored 0; base 0 lets stoul
    // accept a 0x prefix.
    if (reply.rfind("ok ", 0) != 0) return 0;
    return uint32_t(std::stoul(reply.substr(3), nullptr, 0));
}

bool open(revadida_DeviceType type) {
    return revadida_initDLL(type, 0, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M) == 0;
}

int writeMode(uint8_t joint, int i, uint32_t timeoutMs) {
    const int8_t value = i % 2 == 1 ? 99 : 1;
    return revadida_writeDirectory(0, joint, kModeOfOperation, 0, REVADIDA_INT8, &value, timeoutMs);
}

void AskedFigures::account(int i, int status) {
    // Odd i wrote 99, which the joint refuses, so a status of 0 there is counted as a refusal
    // reported as success.
    if (i % 2 == 1) {
        ++refusedWrites;
        refusedAsSuccess += status == 0 ? 1 : 0;
    } else {
        ++takenWrites;
        takenFailed += status != 0 ? 1 : 0;
    }
}

}  // namespace sdofaults
