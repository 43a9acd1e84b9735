// libFuzzer target: arbitrary frame sequences into canDispatch of the master stack, with client
// and server SDO transfers open, the clock moved on and client transfers started between frames.
// Every frame the stack sends must be well formed (wellFormed below); the sanitizers the target is
// built with catch memory and undefined-behaviour faults on the way.
//
// Input: a sequence of records, each led by one byte whose low three bits choose the step:
//   0-3  a received frame: 2 bytes identifier (11 bits), 1 byte length (low 4 bits, at most 8)
//        and remote flag (bit 7), 8 data bytes
//   4    the clock moves on by (1 byte) * 16 ms
//   5    a client read: node (1 byte), index (2 bytes), sub-index (1 byte), block flag (1 byte)
//   6    a client write of (1 byte) % 40 bytes with the same address bytes as a read
//   7    the client transfer to a node (1 byte) is closed
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "canopen.h"
#include "stackharness.h"

namespace {

constexpr uint8_t kOwnNodeId = 127;
constexpr uint8_t kServerNode = 5;

bool inRange(uint16_t id, uint16_t first, uint16_t last) { return id >= first && id <= last; }

// What the master may send: NMT commands on 0x000; its own heartbeat and node-guarding requests;
// SDO frames (8 bytes) on the default SDO channels or any identifier outside the restricted
// ranges; LSS requests; everything else only outside the restricted ranges.
bool wellFormed(const CO_CanFrame& f) {
    if (f.cobId >= CO_COBID_COUNT || f.len > 8) return false;
    if (f.cobId == CO_COBID_NMT) {
        const uint8_t command = f.data[0];
        const bool known = command == 0x01 || command == 0x02 || command == 0x80 ||
                           command == 0x81 || command == 0x82;
        return f.rtr == 0 && f.len == 2 && known && f.data[1] <= CO_NODE_ID_MAX;
    }
    if (inRange(f.cobId, 0x581, 0x5FF) || inRange(f.cobId, 0x601, 0x67F))
        return f.rtr == 0 && f.len == 8;
    if (inRange(f.cobId, 0x701, 0x77F))
        return (f.rtr == 1 && f.len == 0) || (f.cobId == 0x700 + kOwnNodeId && f.len == 1);
    if (f.cobId == CO_COBID_LSS_REQUEST) return f.len == 8;
    return !(inRange(f.cobId, 0x001, 0x07F) || inRange(f.cobId, 0x101, 0x180) ||
             inRange(f.cobId, 0x6E0, 0x6FF) || inRange(f.cobId, 0x780, 0x7FF));
}

void check(const std::vector<CO_CanFrame>& sent) {
    for (const CO_CanFrame& f : sent) {
        if (wellFormed(f)) continue;
        std::fprintf(stderr, "malformed frame: id 0x%03X len %u rtr %u data", f.cobId, f.len,
                     f.rtr);
        for (uint8_t b : f.data) std::fprintf(stderr, " %02X", b);
        std::fprintf(stderr, "\n");
        std::abort();
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t word() {
        const uint8_t low = byte();
        return uint16_t(low | (byte() << 8));
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void locked(void (*fn)(struct_CO_Data*, Input&), struct_CO_Data* d, Input& in) {
    EnterMutex();
    fn(d, in);
    LeaveMutex();
}

void startRead(struct_CO_Data* d, Input& in) {
    const uint8_t node = in.byte() & CO_NODE_ID_MASK;
    const uint16_t index = in.word();
    const uint8_t sub = in.byte();
    readNetworkDictCallbackAI(d, node, index, sub, 0, nullptr, in.byte() & 1);
}

void startWrite(struct_CO_Data* d, Input& in) {
    const uint8_t count = in.byte() % 40;
    const uint8_t node = in.byte() & CO_NODE_ID_MASK;
    const uint16_t index = in.word();
    const uint8_t sub = in.byte();
    const uint8_t block = in.byte() & 1;
    uint8_t bytes[40];
    for (uint8_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 7);
    writeNetworkDictCallBackAI(d, node, index, sub, count, 0, bytes, nullptr, 0, block);
}

void close(struct_CO_Data* d, Input& in) {
    closeSDOtransfer(d, in.byte() & CO_NODE_ID_MASK, CO_SDO_CLIENT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    canopentest::StackHarness h;
    struct_CO_Data* d = h.d();
    EnterMutex();
    setNodeId(d, kOwnNodeId);
    setState(d, CO_STATE_INITIALISATION);
    setState(d, CO_STATE_OPERATIONAL);
    // A client transfer is open from the start: a segmented upload from the joint.
    readNetworkDictCallbackAI(d, kServerNode, 0x1008, 0, 0, nullptr, 0);
    LeaveMutex();
    check(h.takeSent());
    Input in(data, size);
    while (in.more()) {
        const uint8_t step = in.byte() & 7;
        if (step < 4) {
            CO_CanFrame frame{};
            frame.cobId = in.word() & 0x7FF;
            const uint8_t lenAndRtr = in.byte();
            frame.len = uint8_t(lenAndRtr & 0x0F) > 8 ? 8 : uint8_t(lenAndRtr & 0x0F);
            frame.rtr = lenAndRtr >> 7;
            for (uint8_t& b : frame.data) b = in.byte();
            h.feed(frame);
        } else if (step == 4) {
            h.advance(uint32_t(in.byte()) * 16);
        } else if (step == 5) {
            locked(startRead, d, in);
        } else if (step == 6) {
            locked(startWrite, d, in);
        } else {
            locked(close, d, in);
        }
        check(h.takeSent());
    }
    return 0;
}
