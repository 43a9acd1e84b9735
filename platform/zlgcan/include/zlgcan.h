// The CAN-FD adapter library (adapter kind 42): plain C functions over pointer-sized handles.
// Here it serves simulated adapters on the simulated CAN bus (device index N is bus N); the
// channel carries classic CAN frames.
//
// Handles are opaque and pointer-sized; 0 is failure. Calls may run on any threads; on one device
// a transmit and a receive may overlap. Results: 1 success, 0 failure; transmit and receive give
// frame counts, ZCAN_Receive ZCAN_DEVICE_ERROR when the device is gone. The channel's rate is the
// property "<index>/canfd_abit_baud_rate" (bit/s), set before ZCAN_StartCAN. Transmit and receive
// accept the device handle or the channel handle.
#pragma once

#include <stdint.h>

#define ZLGCAN_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ZcanHandle;

// Device type of the CAN-FD adapters served here.
#define ZCAN_DEVICE_TYPE_CANFD 42u
// ZCAN_Receive's device-error result (simulator gone, adapter unplugged, unknown handle).
#define ZCAN_DEVICE_ERROR 0xFFFFFFFFu

// Flag bits of the identifier in transmit and receive records.
#define ZCAN_ID_EXTENDED 0x80000000u
#define ZCAN_ID_REMOTE 0x40000000u
#define ZCAN_ID_ERROR 0x20000000u
#define ZCAN_ID_MASK 0x1FFFFFFFu

#pragma pack(push, 1)

// Channel configuration, 32 bytes.
typedef struct ZcanChannelConfig {
    uint32_t canType;  // 1: CAN-FD controller (classic frames only here)
    uint32_t accCode;
    uint32_t accMask;
    uint8_t reserved[20];
} ZcanChannelConfig;

// Frame header shared by transmit and receive records, 16 bytes.
typedef struct ZcanFrame {
    uint32_t id;  // identifier with the ZCAN_ID_ flag bits
    uint8_t len;  // data length; a transmit of more than 8 sends 8
    uint8_t reserved[3];
    uint8_t data[8];
} ZcanFrame;

// Transmit record, 20 bytes.
typedef struct ZcanTransmitRecord {
    ZcanFrame frame;
    uint32_t transmitType;  // 0 or 1: normal
} ZcanTransmitRecord;

// Receive record, 24 bytes.
typedef struct ZcanReceiveRecord {
    ZcanFrame frame;
    uint64_t timestampUs;  // since the bus started
} ZcanReceiveRecord;

#pragma pack(pop)

ZLGCAN_API ZcanHandle ZCAN_OpenDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t reserved);
ZLGCAN_API uint32_t ZCAN_CloseDevice(ZcanHandle device);
// path: "<device index>/<property>"; value: decimal text.
ZLGCAN_API uint32_t ZCAN_SetValue(ZcanHandle device, const char* path, const char* value);
// Returns the channel handle, 0 on failure.
ZLGCAN_API ZcanHandle ZCAN_InitCAN(ZcanHandle device, uint32_t channel,
                                   const ZcanChannelConfig* config);
ZLGCAN_API uint32_t ZCAN_StartCAN(ZcanHandle channel);
ZLGCAN_API uint32_t ZCAN_Transmit(ZcanHandle handle, const ZcanTransmitRecord* records,
                                  uint32_t count);
// Waits up to waitMs for the first frame (negative: 0 ms).
ZLGCAN_API uint32_t ZCAN_Receive(ZcanHandle handle, ZcanReceiveRecord* records, uint32_t capacity,
                                 int32_t waitMs);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(ZcanChannelConfig) == 32, "channel configuration is 32 bytes");
static_assert(sizeof(ZcanTransmitRecord) == 20, "transmit record is 20 bytes");
static_assert(sizeof(ZcanReceiveRecord) == 24, "receive record is 24 bytes");
#endif
