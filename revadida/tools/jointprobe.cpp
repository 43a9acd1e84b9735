// vk_jointprobe: the bench check that scripts/run performs until the main program exists.
// Opens one adapter through vk_revadida, finds the joints on the bus, prints what each says
// about itself, and moves the first one a little in profile position mode.
//
//   vk_jointprobe [adapter kind 4|11|42] [bit rate kbit/s]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "revadida.h"

namespace {

// Opens one CAN adapter through the revadida library, looks for joints among node ids 1 to 126,
// prints what each one reports, then moves the lowest-numbered joint found by 50000 counts in
// profile position mode and stops it. Every call uses adapter index 0 and a 100 ms time-out,
// except the scan, which gives each id 20 ms. The program exits with 1 if the adapter does not
// open or no joint is found, and with 0 otherwise.
constexpr uint8_t kDevIndex = 0;
constexpr uint32_t kTimeoutMs = 100;

std::vector<uint8_t> scanNodes() {
    std::vector<uint8_t> found;
    // A joint counts as found only if the call succeeds and the state it returns is not
    // REVADIDA_NODE_UNKNOWN.
    for (uint8_t id = 1; id < 127; ++id) {
        revadida_NodeState state = REVADIDA_NODE_UNKNOWN;
        if (revadida_getNodeState(kDevIndex, id, &state, 20) == 0 &&
            state != REVADIDA_NODE_UNKNOWN) {
            found.push_back(id);
        }
    }
    return found;
}

void printString(const char* what, uint8_t node, int (*get)(uint8_t, uint8_t, char*, uint32_t)) {
    // Zero-filled, so the buffer already holds an empty string before the call writes into it.
    char text[65] = {};
    int status = get(kDevIndex, node, text, kTimeoutMs);
    if (status == 0) {
        std::printf("  %-18s %s\n", what, text);
    } else {
        std::printf("  %-18s (status %d)\n", what, status);
    }
}

void describe(uint8_t node) {
    std::printf("joint %u\n", node);
    printString("device name", node, revadida_getDeviceName);
    printString("hardware version", node, revadida_getHardwareVersion);
    printString("software version", node, revadida_getSoftwareVersion);
    uint16_t statusWord = 0;
    int32_t position = 0;
    if (revadida_getStatusWord(kDevIndex, node, &statusWord, kTimeoutMs) == 0) {
        std::printf("  %-18s 0x%04X\n", "status word", statusWord);
    }
    if (revadida_getActualPos(kDevIndex, node, &position, kTimeoutMs) == 0) {
        std::printf("  %-18s %d\n", "actual position", position);
    }
}

void move(uint8_t node, int32_t distance) {
    int32_t start = 0;
    // The start position lets the loop tell a move that has begun. The call's status is ignored,
    // so a failed read leaves 0.
    revadida_getActualPos(kDevIndex, node, &start, kTimeoutMs);
    std::printf("joint %u: profile position move by %d counts\n", node, distance);
    // enabled = false: the sequence first takes the drive through shutdown and switch on.
    int status = revadida_profilePositionControl(kDevIndex, node, distance, 20000, 100000, 100000,
                                                 true, true, false);
    if (status != 0) {
        std::printf("  the move was refused (status %d)\n", status);
        return;
    }
    // Polls every 100 ms for at most 3 s. From the second poll on, it stops early once bit 10 of
    // the status word (0x0400, target reached in CiA 402) is set and the position differs from the
    // start.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int32_t position = 0;
        uint16_t statusWord = 0;
        revadida_getActualPos(kDevIndex, node, &position, kTimeoutMs);
        revadida_getStatusWord(kDevIndex, node, &statusWord, kTimeoutMs);
        std::printf("  t=%4d ms  position %d  status 0x%04X\n", (i + 1) * 100, position,
                    statusWord);
        if (i > 0 && (statusWord & 0x0400) && position != start) {
            break;
        }
    }
    // The stop is sent whether the target was reached or the polls ran out.
    revadida_stopControl(kDevIndex, node);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults are adapter kind 11 and 1000 kbit/s. atoi turns a non-numeric argument into 0,
    // which is passed on unchanged.
    auto kind = static_cast<revadida_DeviceType>(argc > 1 ? std::atoi(argv[1]) : 11);
    auto rate = static_cast<revadida_Baudrate>(argc > 2 ? std::atoi(argv[2]) : 1000);

    int status = revadida_initDLL(kind, kDevIndex, rate, false, REVADIDA_DBAUD_5M);
    if (status != 0) {
        std::fprintf(stderr, "could not open adapter kind %d, index 0 (status %d)\n", kind, status);
        return 1;
    }
    std::vector<uint8_t> nodes = scanNodes();
    std::printf("%zu joint(s) on the bus\n", nodes.size());
    for (uint8_t node : nodes) {
        describe(node);
    }
    if (!nodes.empty()) {
        move(nodes.front(), 50000);
    }
    revadida_freeDLL(kDevIndex);
    return nodes.empty() ? 1 : 0;
}
