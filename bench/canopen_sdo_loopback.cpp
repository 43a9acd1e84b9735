// SDO transfers per second between two node records of the CANopen stack in
// one process, joined by a loop-back send hook: the master's client against a
// joint record's server, with no bus, no adapter and no threads. What it
// measures is the stack's own cost per transfer (CPU time), printed beside
// what a 1 Mbit/s CAN bus could carry at most.
//
// Usage: canopen_sdo_loopback [transfers per kind, default 20000]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>

#include "canopen.h"
#include "testnode.h"

namespace {

constexpr uint8_t kJointNodeId = 5;
std::deque<CO_CanFrame> pending;
uint64_t framesSent = 0;
struct_CO_Data* master = nullptr;
struct_CO_Data* joint = nullptr;

uint8_t loopSend(const CO_CanFrame* frame) {
    pending.push_back(*frame);
    ++framesSent;
    return 0;
}

// Carries frames until the bus is quiet: requests to the joint, the rest to
// the master.
void pump() {
    while (!pending.empty()) {
        const CO_CanFrame f = pending.front();
        pending.pop_front();
        EnterMutex();
        canDispatch(f.cobId == CO_COBID_SDO_RX + kJointNodeId ? joint : master, &f);
        LeaveMutex();
    }
}

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One upload of index from the joint, as the joint library runs it.
bool upload(uint16_t index, uint32_t expected) {
    EnterMutex();
    const uint8_t started = readNetworkDict(master, kJointNodeId, index, 0, 0, 0);
    LeaveMutex();
    if (started != 0) return false;
    pump();
    uint8_t value[64];
    uint32_t size = sizeof value;
    uint32_t abortCode = 0;
    EnterMutex();
    const uint8_t state = getReadResultNetworkDict(master, kJointNodeId, value, &size, &abortCode);
    closeSDOtransfer(master, kJointNodeId, CO_SDO_CLIENT);
    LeaveMutex();
    return state == CO_SDO_FINISHED && size == expected;
}

void measure(const char* name, uint16_t index, uint32_t bytes, int transfers) {
    framesSent = 0;
    const double wall0 = seconds(CLOCK_MONOTONIC);
    const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    int done = 0;
    while (done < transfers && upload(index, bytes)) ++done;
    const double wall = seconds(CLOCK_MONOTONIC) - wall0;
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    if (done == 0) {
        std::printf("%-28s failed\n", name);
        return;
    }
    const double framesPerTransfer = double(framesSent) / done;
    // A standard frame with 8 data bytes is 111 bits plus 3 bits of
    // interframe space before bit stuffing: 114 us at 1 Mbit/s.
    const double busLimit = 1e6 / (framesPerTransfer * 114.0);
    std::printf(
        "%-28s %8d transfers  %10.0f /s  %7.2f us CPU each  %5.1f frames each"
        "  (1 Mbit/s bus: at most %6.0f /s)\n",
        name, done, done / wall, cpu / done * 1e6, framesPerTransfer, busLimit);
}

}  // namespace

int main(int argc, char** argv) {
    const int transfers = argc > 1 ? std::atoi(argv[1]) : 20000;
    TimerInit();
    setCanSendHook(loopSend);
    canopentest::TestNode jointNode(kJointNodeId, true);
    master = &TestMaster_Data;
    joint = jointNode.d();

    uint32_t request = CO_COBID_SDO_RX + kJointNodeId;
    uint32_t answer = CO_COBID_SDO_TX + kJointNodeId;
    uint32_t size = 4;
    uint8_t node = kJointNodeId;
    EnterMutex();
    setNodeId(master, 127);
    setState(master, CO_STATE_INITIALISATION);
    setState(joint, CO_STATE_INITIALISATION);
    _setODentry(master, CO_INDEX_SDO_CLIENT, 1, &request, &size, 0, 0);
    _setODentry(master, CO_INDEX_SDO_CLIENT, 2, &answer, &size, 0, 0);
    size = 1;
    _setODentry(master, CO_INDEX_SDO_CLIENT, 3, &node, &size, 0, 0);
    LeaveMutex();
    pump();

    std::printf("SDO uploads between two node records over a loop-back hook (no bus)\n");
    measure("expedited (4 bytes)", 0x2000, 4, transfers);
    measure("segmented (64-byte name)", canopentest::TestNode::kNameObject,
            canopentest::TestNode::kNameSize, transfers);
    setCanSendHook(nullptr);
    return 0;
}
