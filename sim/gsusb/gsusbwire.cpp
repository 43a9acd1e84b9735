/*
 * Turns the gs_usb device-side payloads into bytes and back through simbus::Writer and
 * simbus::Reader, with fields in the order the structs declare them, and looks up the bit-timing
 * constants for a CAN clock. Each decoder checks the transfer length first and returns nullopt on
 * a wrong size, so the Reader only runs over byte counts the layout fills. bitrateOf checks a
 * timing against a Capability from capabilityForClock before it computes a rate.
 */
#include "gsusbwire.h"

#include "simbusprotocol.h"

namespace gsusb_sim {
namespace {

// Firmware versions reported in the device configuration.
constexpr uint32_t kSoftwareVersion = 2;
constexpr uint32_t kHardwareVersion = 1;

// One row per CAN clock the adapter can be given: the controller behind a 16 and a 48 MHz clock
// has the classic segment ranges, the one behind 170 MHz the wide ones.
const Capability kCapabilities[] = {
    {kFlagHardwareTimestamp, 16000000, 1, 16, 1, 8, 4, 1, 1024, 1},
    {kFlagHardwareTimestamp, 48000000, 1, 16, 1, 8, 4, 1, 1024, 1},
    {kFlagHardwareTimestamp, 170000000, 1, 256, 1, 128, 128, 1, 512, 1},
};

}  // namespace

// The header fields take 4+4+1+1+1+1 = 12 bytes and the data array 8, giving the 20-byte form; the
// time stamp adds 4 for 24.
std::vector<uint8_t> encodeHostFrame(const HostFrame& frame, bool withTimestamp) {
    simbus::Writer w;
    w.u32(frame.echoId).u32(frame.canId).u8(frame.dlc).u8(frame.channel).u8(frame.flags);
    w.u8(frame.reserved).bytes(frame.data.data(), frame.data.size());
    if (withTimestamp) {
        w.u32(frame.timestampUs);
    }
    return std::move(w.data());
}

std::optional<HostFrame> decodeHostFrame(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kFrameBytesWithoutTimestamp || bytes.size() > kFrameBytes) {
        return std::nullopt;
    }
    simbus::Reader r(bytes);
    HostFrame frame;
    frame.echoId = r.u32();
    frame.canId = r.u32();
    frame.dlc = r.u8();
    frame.channel = r.u8();
    frame.flags = r.u8();
    frame.reserved = r.u8();
    // All eight data bytes are copied whatever dlc says, and dlc is kept as sent, even above 8.
    r.bytes(frame.data.data(), frame.data.size());
    if (bytes.size() == kFrameBytes) {
        frame.timestampUs = r.u32();
    }
    return frame;
}

std::optional<BitTiming> decodeBitTiming(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != kBitTimingBytes) {
        return std::nullopt;
    }
    simbus::Reader r(bytes);
    BitTiming t;
    t.propSeg = r.u32();
    t.phaseSeg1 = r.u32();
    t.phaseSeg2 = r.u32();
    t.sjw = r.u32();
    t.brp = r.u32();
    return t;
}

std::vector<uint8_t> encodeBitTiming(const BitTiming& t) {
    simbus::Writer w;
    w.u32(t.propSeg).u32(t.phaseSeg1).u32(t.phaseSeg2).u32(t.sjw).u32(t.brp);
    return std::move(w.data());
}

std::vector<uint8_t> encodeCapability(const Capability& c) {
    simbus::Writer w;
    w.u32(c.feature).u32(c.clockHz).u32(c.tseg1Min).u32(c.tseg1Max).u32(c.tseg2Min);
    w.u32(c.tseg2Max).u32(c.sjwMax).u32(c.brpMin).u32(c.brpMax).u32(c.brpInc);
    return std::move(w.data());
}

std::optional<Capability> decodeCapability(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != kCapabilityBytes) {
        return std::nullopt;
    }
    simbus::Reader r(bytes);
    Capability c;
    // The ten fields are read in the wire order encodeCapability writes; 10 × 4 bytes is the 40
    // the size check demands.
    for (uint32_t* field : {&c.feature, &c.clockHz, &c.tseg1Min, &c.tseg1Max, &c.tseg2Min,
                            &c.tseg2Max, &c.sjwMax, &c.brpMin, &c.brpMax, &c.brpInc}) {
        *field = r.u32();
    }
    return c;
}

std::vector<uint8_t> encodeDeviceConfig() {
    simbus::Writer w;
    // With kChannelCount 1 the channel byte is 0; four single bytes plus two u32 make the 12 bytes
    // of kDeviceConfigBytes.
    w.u8(0).u8(0).u8(0).u8(kChannelCount - 1).u32(kSoftwareVersion).u32(kHardwareVersion);
    return std::move(w.data());
}

// Exact match only: 48000000 returns the second row, 40000000 returns nullopt.
std::optional<Capability> capabilityForClock(uint32_t clockHz) {
    for (const Capability& c : kCapabilities) {
        if (c.clockHz == clockHz) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> bitrateOf(const Capability& c, const BitTiming& t) {
    // Summed in 64 bits, so two large u32 segments cannot wrap before the range check.
    const uint64_t tseg1 = uint64_t{t.propSeg} + t.phaseSeg1;
    // The && chain tests brp >= brpMin before the step test, so brp - brpMin cannot wrap below
    // zero.
    const bool inRange = tseg1 >= c.tseg1Min && tseg1 <= c.tseg1Max && t.phaseSeg2 >= c.tseg2Min &&
                         t.phaseSeg2 <= c.tseg2Max && t.sjw >= 1 && t.sjw <= c.sjwMax &&
                         t.brp >= c.brpMin && t.brp <= c.brpMax &&
                         (t.brp - c.brpMin) % c.brpInc == 0;
    if (!inRange) {
        return std::nullopt;
    }
    const uint64_t quantaPerBit = 1 + tseg1 + t.phaseSeg2;
    // Example at 48 MHz with {1, 12, 2, 1, 6}: tseg1 13 and phaseSeg2 2 are in range, quanta
    // 1+13+2 = 16, and 48000000 / (6 × 16) = 500000; brp 12 gives 250000.
    return static_cast<uint32_t>(c.clockHz / (uint64_t{t.brp} * quantaPerBit));
}

}  // namespace gsusb_sim
