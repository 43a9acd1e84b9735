// The gs_usb USB protocol as the virtual adapter sees it from the device side: request numbers,
// payload sizes, the host frame in its 24-byte (time-stamped) and 20-byte forms, and the
// bit-timing constants of the three CAN clocks the adapter can have. All multi-byte fields are
// little-endian (the byte order the host announces with the host-format request).
// Plain data and pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gsusb_sim {

enum class Request : uint8_t {
    HostFormat = 0,
    BitTiming = 1,
    Mode = 2,
    BitTimingConstants = 4,
    DeviceConfig = 5,
    Timestamp = 6,
};

constexpr uint8_t kRequestTypeOut = 0x41;  // host to device, vendor, interface
constexpr uint8_t kRequestTypeIn = 0xC1;   // device to host, vendor, interface
constexpr uint16_t kInterfaceNumber = 0;
constexpr uint8_t kChannelCount = 1;

constexpr size_t kHostFormatBytes = 4;
constexpr uint32_t kHostFormatLittleEndian = 0x0000BEEF;
constexpr size_t kBitTimingBytes = 20;
constexpr size_t kModeBytes = 8;
constexpr size_t kCapabilityBytes = 40;
constexpr size_t kDeviceConfigBytes = 12;
constexpr size_t kTimestampBytes = 4;

constexpr uint32_t kModeReset = 0;
constexpr uint32_t kModeStart = 1;
// Mode flag and feature bit: frames carry the adapter's microsecond time stamp (24 bytes);
// without it the adapter sends 20-byte frames.
constexpr uint32_t kFlagHardwareTimestamp = 0x10;

constexpr size_t kFrameBytes = 24;
constexpr size_t kFrameBytesWithoutTimestamp = 20;
// Echo id of a frame received from the bus (any other value marks the echo of a sent frame).
constexpr uint32_t kEchoIdReceived = 0xFFFFFFFF;

// Flag bits of the CAN id field.
constexpr uint32_t kCanIdExtended = 1u << 31;
constexpr uint32_t kCanIdRemote = 1u << 30;
constexpr uint32_t kCanIdError = 1u << 29;

struct HostFrame {
    uint32_t echoId = 0;
    uint32_t canId = 0;  // identifier with the flag bits above
    uint8_t dlc = 0;
    uint8_t channel = 0;
    uint8_t flags = 0;
    uint8_t reserved = 0;
    std::array<uint8_t, 8> data{};
    uint32_t timestampUs = 0;
};

// 24 bytes with the time stamp, 20 without.
std::vector<uint8_t> encodeHostFrame(const HostFrame& frame, bool withTimestamp);
// A transfer of 20 to 24 bytes (time stamp 0 unless all 24 came); nullopt otherwise.
std::optional<HostFrame> decodeHostFrame(const std::vector<uint8_t>& bytes);

struct BitTiming {
    uint32_t propSeg = 0;
    uint32_t phaseSeg1 = 0;
    uint32_t phaseSeg2 = 0;
    uint32_t sjw = 0;
    uint32_t brp = 0;
};

std::optional<BitTiming> decodeBitTiming(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> encodeBitTiming(const BitTiming& timing);

// The bit-timing constants, in their order on the wire.
struct Capability {
    uint32_t feature = 0;
    uint32_t clockHz = 0;
    uint32_t tseg1Min = 0;
    uint32_t tseg1Max = 0;
    uint32_t tseg2Min = 0;
    uint32_t tseg2Max = 0;
    uint32_t sjwMax = 0;
    uint32_t brpMin = 0;
    uint32_t brpMax = 0;
    uint32_t brpInc = 0;
};

std::vector<uint8_t> encodeCapability(const Capability& capability);
std::optional<Capability> decodeCapability(const std::vector<uint8_t>& bytes);

// The device configuration: three reserved bytes, channel count less one, software and hardware
// version.
std::vector<uint8_t> encodeDeviceConfig();

// The constants of an adapter with this CAN clock (16, 48 or 170 MHz); nullopt for another clock.
std::optional<Capability> capabilityForClock(uint32_t clockHz);

// The bit rate a timing gives on this adapter: clock / (brp * (1 + prop + ph1 + ph2)), rounded
// down; nullopt when the timing is outside the adapter's constants.
std::optional<uint32_t> bitrateOf(const Capability& capability, const BitTiming& timing);

}  // namespace gsusb_sim
