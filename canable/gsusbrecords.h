// gs_usb wire formats and the host layer's records.
// Used by the gs_usb host layer (gsusb.h) and the CANable interface; no locking of their own:
// every access to a record is serialised by the caller (the API mutex of vk_canable).
#pragma once

#include <cstdint>
#include <memory>

#include "usbtransport.h"

constexpr int kGsUsbMaxDevices = 32;
constexpr int kGsUsbPathLength = 256;
constexpr int kGsUsbReadSlots = 30;
constexpr int kGsUsbReadBufferBytes = 128;

// One bulk transfer in either direction; multi-byte fields little-endian.
struct GsUsbHostFrame {
    uint32_t echoId;  // 0xFFFFFFFF: received from the bus; anything else: echo of a sent frame
    uint32_t canId;   // bits 0-28 identifier, 31 extended, 30 remote, 29 error frame
    uint8_t dlc;
    uint8_t channel;
    uint8_t flags;
    uint8_t reserved;
    uint8_t data[8];
    uint32_t timestampUs;  // absent (0) when the adapter sends only 20 bytes
};
static_assert(sizeof(GsUsbHostFrame) == 24, "a host frame is 24 bytes on the wire");

// The bits of GsUsbHostFrame::canId.
constexpr uint32_t kGsUsbCanIdExtended = 0x80000000;
constexpr uint32_t kGsUsbCanIdRemote = 0x40000000;
constexpr uint32_t kGsUsbCanIdError = 0x20000000;
constexpr uint32_t kGsUsbCanIdMask = 0x1FFFFFFF;

struct GsUsbTiming {
    uint32_t propSeg;
    uint32_t phaseSeg1;
    uint32_t phaseSeg2;
    uint32_t sjw;
    uint32_t brp;
};
static_assert(sizeof(GsUsbTiming) == 20, "the bit-timing request carries 20 bytes");

// The adapter's bit-timing constants; the second word is its CAN clock.
struct GsUsbCapability {
    uint32_t feature;
    uint32_t canClockHz;
    uint32_t tseg1Min;
    uint32_t tseg1Max;
    uint32_t tseg2Min;
    uint32_t tseg2Max;
    uint32_t sjwMax;
    uint32_t brpMin;
    uint32_t brpMax;
    uint32_t brpInc;
};
static_assert(sizeof(GsUsbCapability) == 40, "the bit-timing constants are 40 bytes");

struct GsUsbDeviceConfig {
    uint8_t reserved[3];
    uint8_t channelCountLessOne;
    uint8_t unused[8];
};
static_assert(sizeof(GsUsbDeviceConfig) == 12, "the device configuration is 12 bytes");

// One adapter. Holds an open USB device between gsusb_devOpen and gsusb_devClose only; records
// in a scan list and their copies hold none.
struct GsUsbDevice {
    wchar_t path[kGsUsbPathLength];  // stable transport path, zero-terminated
    uint32_t state;                  // from the scan: 0 available, 1 in use or unusable
    uint32_t lastError;
    std::unique_ptr<gsusb::IUsbDevice> usb;
    uint8_t interfaceNumber;
    uint8_t inEndpoint;
    uint8_t outEndpoint;
    GsUsbDeviceConfig config;
    GsUsbCapability capability;
    uint8_t readBuffers[kGsUsbReadSlots][kGsUsbReadBufferBytes];
    // A slot whose frame was delivered but whose read could not be submitted again; the next
    // gsusb_frameRead retries it, so one refused submission never costs a delivered frame.
    bool resubmitPending[kGsUsbReadSlots];
};

struct GsUsbDeviceList {
    uint8_t count;
    uint32_t lastError;
    GsUsbDevice devices[kGsUsbMaxDevices];
};

// Error numbers kept in a record or in the list (26 is never set).
enum GsUsbError : uint32_t {
    GSUSB_OK = 0,
    GSUSB_ERR_OPEN = 1,
    GSUSB_ERR_INITIALIZE = 2,
    GSUSB_ERR_INTERFACE = 3,
    GSUSB_ERR_PIPE = 4,
    GSUSB_ERR_ENDPOINTS = 5,
    GSUSB_ERR_HOST_FORMAT = 6,
    GSUSB_ERR_DEVICE_CONFIG = 7,
    GSUSB_ERR_CAPABILITY = 8,
    GSUSB_ERR_READ_SUBMIT = 9,
    GSUSB_ERR_MODE = 10,
    GSUSB_ERR_TIMING = 11,
    GSUSB_ERR_CLOCK = 12,
    GSUSB_ERR_BITRATE = 13,
    GSUSB_ERR_WRITE = 14,
    GSUSB_ERR_READ_TIMEOUT = 15,
    GSUSB_ERR_READ_WAIT = 16,
    GSUSB_ERR_READ_RESULT = 17,
    GSUSB_ERR_READ_SHORT = 18,
    GSUSB_ERR_DETAIL_SIZE = 19,
    GSUSB_ERR_DETAIL = 20,
    GSUSB_ERR_MEMORY = 21,
    GSUSB_ERR_PATH = 22,
    GSUSB_ERR_CLASS = 23,
    GSUSB_ERR_ENUMERATE = 24,
    GSUSB_ERR_ENUMERATE_NEXT = 25,
    GSUSB_ERR_INDEX = 27,
    GSUSB_ERR_TIMESTAMP = 28,
    GSUSB_ERR_PIPE_POLICY = 29,
};

// What gsusb_frameType reports.
enum GsUsbFrameType : int {
    GSUSB_FRAME_RECEIVED = 1,
    GSUSB_FRAME_ECHO = 2,
    GSUSB_FRAME_ERROR = 3,
};
