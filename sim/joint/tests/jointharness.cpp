/*
 * Drives a SimJoint for tests. Frames sent to the joint are delivered at once with the harness
 * clock, and the joint's output is collected in sent_. Time only moves through advanceMs, at one
 * tick per millisecond. upload and download run whole client-side SDO transfers, including
 * segmented ones, each step sending one request and taking the first matching response.
 */
#include "jointharness.h"

#include <cstring>

namespace simjoint {

// Gives the low size bytes little-endian, so le(0x1234, 2) gives 0x34 0x12.
std::vector<uint8_t> le(uint64_t value, int size) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(size));
    for (int i = 0; i < size; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
}

JointHarness::JointHarness(const JointConfig& config, bool powerOn)
    : joint_(config, [this](const JointFrame& f) { sent_.push_back(f); }) {
    if (powerOn) joint_.powerOn(now_);
}

// One tick per millisecond, so delays and timers resolve with 1 ms granularity.
void JointHarness::advanceMs(int ms) {
    for (int i = 0; i < ms; ++i) {
        now_ += Micros(1000);
        joint_.tick(now_);
    }
}

void JointHarness::send(const JointFrame& frame) { joint_.receive(frame, now_); }

void JointHarness::sendData(uint32_t id, std::vector<uint8_t> data) {
    JointFrame f;
    f.id = id;
    f.length = uint8_t(data.size());
    if (!data.empty()) std::memcpy(f.data, data.data(), data.size());
    send(f);
}

// NMT on id 0 carries the command byte, then the node, where 0 means every node.
void JointHarness::nmt(uint8_t command, uint8_t node) { sendData(0, {command, node}); }

// A negative counter sends a SYNC with no data.
void JointHarness::sync(int counter) {
    if (counter < 0)
        sendData(0x80, {});
    else
        sendData(0x80, {uint8_t(counter)});
}

// Hands back the collected frames and leaves the collection empty.
std::vector<JointFrame> JointHarness::take() {
    std::vector<JointFrame> out;
    out.swap(sent_);
    return out;
}

std::vector<JointFrame> JointHarness::framesWithId(uint32_t id) const {
    std::vector<JointFrame> out;
    for (const auto& f : sent_) {
        if (f.id == id) out.push_back(f);
    }
    return out;
}

// Clears earlier frames, sends the request, and copies the first frame on 0x580 plus the node id.
// Returns false if no such frame came back at once, for example while the joint holds SDO answers;
// on success the collection is cleared.
bool JointHarness::request(const uint8_t rq[8], uint8_t rs[8]) {
    sent_.clear();
    JointFrame f;
    f.id = 0x600u + joint_.nodeId();
    f.length = 8;
    std::memcpy(f.data, rq, 8);
    send(f);
    for (const auto& out : sent_) {
        if (out.id == 0x580u + joint_.nodeId()) {
            std::memcpy(rs, out.data, 8);
            sent_.clear();
            return true;
        }
    }
    return false;
}

static uint32_t abortOf(const uint8_t rs[8]) {
    return uint32_t(rs[4] | rs[5] << 8 | rs[6] << 16 | uint32_t(rs[7]) << 24);
}

SdoResult JointHarness::upload(uint16_t index, uint8_t sub) {
    SdoResult result;
    uint8_t rq[8] = {0x40, uint8_t(index), uint8_t(index >> 8), sub, 0, 0, 0, 0};
    uint8_t rs[8];
    if (!request(rq, rs)) {
        result.answered = false;
        return result;
    }
    if (rs[0] == 0x80) {
        result.abortCode = abortOf(rs);
        return result;
    }
    // Expedited answer: with the size bit the length is 4 minus the unused bytes, otherwise all 4
    // bytes are taken.
    if (rs[0] & 0x02) {
        const int n = (rs[0] & 0x01) ? 4 - ((rs[0] >> 2) & 3) : 4;
        result.data.assign(rs + 4, rs + 4 + n);
        return result;
    }
    // Segmented answer: segment requests alternate the toggle until a response carries the last
    // flag.
    uint8_t toggle = 0;
    for (;;) {
        uint8_t seg[8] = {uint8_t(0x60 | (toggle << 4)), 0, 0, 0, 0, 0, 0, 0};
        if (!request(seg, rs)) {
            result.answered = false;
            return result;
        }
        if (rs[0] == 0x80) {
            result.abortCode = abortOf(rs);
            return result;
        }
        const int n = 7 - ((rs[0] >> 1) & 7);
        result.data.insert(result.data.end(), rs + 1, rs + 1 + n);
        if (rs[0] & 0x01) return result;
        toggle ^= 1;
    }
}

uint32_t JointHarness::download(uint16_t index, uint8_t sub, const std::vector<uint8_t>& data) {
    uint8_t rs[8];
    // Up to four bytes go expedited with the size bit; for example 2 bytes give 0x23 | (2 << 2) =
    // 0x2B.
    if (data.size() <= 4) {
        uint8_t rq[8] = {uint8_t(0x23 | ((4 - data.size()) << 2)),
                         uint8_t(index),
                         uint8_t(index >> 8),
                         sub,
                         0,
                         0,
                         0,
                         0};
        std::memcpy(rq + 4, data.data(), data.size());
        // 0xFFFFFFFF is returned when the joint gave no answer.
        if (!request(rq, rs)) return 0xFFFFFFFF;
        return rs[0] == 0x80 ? abortOf(rs) : 0;
    }
    // Longer data is announced as 0x21 with its size in bytes 4 to 7, and 7-byte segments follow.
    uint8_t rq[8] = {0x21, uint8_t(index), uint8_t(index >> 8), sub};
    const auto size = le(data.size(), 4);
    std::memcpy(rq + 4, size.data(), 4);
    if (!request(rq, rs)) return 0xFFFFFFFF;
    if (rs[0] == 0x80) return abortOf(rs);
    uint8_t toggle = 0;
    for (size_t offset = 0; offset < data.size(); offset += 7) {
        const size_t n = std::min<size_t>(7, data.size() - offset);
        const bool last = offset + n >= data.size();
        // For example, 10 bytes go out as 0x00 with 7 bytes, then 0x10 | (4 << 1) | 1 = 0x19 with
        // 3 bytes.
        uint8_t seg[8] = {uint8_t((toggle << 4) | ((7 - n) << 1) | (last ? 1 : 0))};
        std::memcpy(seg + 1, data.data() + offset, n);
        if (!request(seg, rs)) return 0xFFFFFFFF;
        if (rs[0] == 0x80) return abortOf(rs);
        toggle ^= 1;
    }
    return 0;
}

uint32_t JointHarness::downloadU32(uint16_t index, uint8_t sub, uint32_t value, int size) {
    return download(index, sub, le(value, size));
}

int64_t JointHarness::readInt(uint16_t index, uint8_t sub) {
    const SdoResult r = upload(index, sub);
    const ObjectEntry* e = joint_.dictionary().find(index, sub);
    // Decoded with the entry's dictionary type, giving 0 when the dictionary has no such entry; an
    // aborted upload passes empty data to decodeInt.
    return e ? decodeInt(e->type, r.data) : 0;
}

// Writes the mode, then 6, 7 and 15 to 0x6040 in that order, ignoring any abort codes.
void JointHarness::enable(int8_t mode) {
    download(0x6060, 0, {uint8_t(mode)});
    downloadU32(0x6040, 0, 6, 2);
    downloadU32(0x6040, 0, 7, 2);
    downloadU32(0x6040, 0, 15, 2);
}

}  // namespace simjoint
