/*
 * Builds the bench's simulator options, closes both adapters when the bench goes, and opens one
 * adapter at 1000 kbit/s.
 */
#include "revadidabench.h"

namespace revadidatest {
namespace {

std::vector<std::string> benchArgs(const std::vector<std::string>& jointArgs) {
    // The bench's own options come first, and the test's joint options are appended after them.
    std::vector<std::string> args{"--buses", "2", "--rate", "1000000"};
    args.insert(args.end(), jointArgs.begin(), jointArgs.end());
    return args;
}

}  // namespace

RevadidaBench::RevadidaBench(const std::vector<std::string>& jointArgs)
    : sim_(benchArgs(jointArgs)) {}

RevadidaBench::~RevadidaBench() {
    // Both devices are closed whether or not the test opened them, and their statuses are ignored.
    revadida_freeDLL(kBus0);
    revadida_freeDLL(kBus1);
}

int openAdapter(revadida_DeviceType type, uint8_t devIndex) {
    return revadida_initDLL(type, devIndex, REVADIDA_BAUD_1000K, false, REVADIDA_DBAUD_1M);
}

}  // namespace revadidatest
