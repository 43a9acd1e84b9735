// A scripted test bench for one SimJoint: a fake clock, a recording of every frame the joint
// sends, and small helpers that speak NMT and SDO to it frame by frame. Test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simjoint.h"

namespace simjoint {

struct SdoResult {
    uint32_t abortCode = 0;     // 0 when the transfer succeeded
    std::vector<uint8_t> data;  // uploaded bytes
    bool answered = true;
};

class JointHarness {
public:
    explicit JointHarness(const JointConfig& config = JointConfig{}, bool powerOn = true);

    SimJoint& joint() { return joint_; }
    Micros now() const { return now_; }
    // Moves the fake clock on in 1 ms ticks.
    void advanceMs(int ms);
    void send(const JointFrame& frame);
    void sendData(uint32_t id, std::vector<uint8_t> data);
    void nmt(uint8_t command, uint8_t node);
    void sync(int counter = -1);

    std::vector<JointFrame>& sent() { return sent_; }
    std::vector<JointFrame> take();  // the frames sent so far, then forgets them
    std::vector<JointFrame> framesWithId(uint32_t id) const;

    // Raw SDO exchange: one request, the answer (if any) that follows.
    bool request(const uint8_t rq[8], uint8_t rs[8]);
    SdoResult upload(uint16_t index, uint8_t sub);
    uint32_t download(uint16_t index, uint8_t sub, const std::vector<uint8_t>& data);
    uint32_t downloadU32(uint16_t index, uint8_t sub, uint32_t value, int size = 4);
    int64_t readInt(uint16_t index, uint8_t sub);  // through SDO, sign by the object's type

    void enable(int8_t mode);  // mode of operation, then 6, 7, 15

private:
    Micros now_{0};
    std::vector<JointFrame> sent_;
    SimJoint joint_;
};

std::vector<uint8_t> le(uint64_t value, int size);

}  // namespace simjoint
