// The USB-CAN adapter library (adapter kind 4): eight plain C functions over numbered devices.
// Here it serves simulated adapters on the simulated CAN bus (device index N is bus N); a CMake
// option links a vendor's own Linux library with the same functions instead.
//
// Every argument and result is 32 bits. Calls on different devices may run on any threads; on one
// device a transmit and a receive may overlap. Functions return 1 for success, 0 for failure;
// VCI_Receive returns the number of frames stored or 0xFFFFFFFF when the device is gone.
#pragma once

#include <stdint.h>

#define CONTROLCAN_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Device type of the USB-CAN adapters served here.
#define VCI_DEVICE_TYPE_USBCAN 4u
// VCI_Receive's device-error result.
#define VCI_DEVICE_ERROR 0xFFFFFFFFu

#pragma pack(push, 1)

// Channel initialisation, 16 bytes.
typedef struct VciInitConfig {
    uint32_t accCode;  // acceptance code
    uint32_t accMask;  // acceptance mask
    uint32_t reserved;
    uint8_t filter;   // filter mode
    uint8_t timing0;  // bus timing register 0 (16 MHz controller)
    uint8_t timing1;  // bus timing register 1
    uint8_t mode;     // 0 normal
} VciInitConfig;

// One CAN frame, 24 bytes, in both directions.
typedef struct VciCanFrame {
    uint32_t id;         // 11 or 29 bits, no flag bits
    uint32_t timeStamp;  // receive: microseconds since the bus started (wraps)
    uint8_t timeFlag;    // receive: 1 when timeStamp is valid
    uint8_t sendType;
    uint8_t remoteFlag;  // non-zero: remote frame
    uint8_t externFlag;  // non-zero: 29-bit identifier
    uint8_t dataLen;     // 0..8
    uint8_t data[8];
    uint8_t reserved[3];
} VciCanFrame;

// Board information of a simulated adapter, 64 bytes.
typedef struct VciBoardInfo {
    uint16_t hardwareVersion;  // 0x0100 = 1.00
    uint16_t firmwareVersion;
    uint16_t driverVersion;
    uint16_t libraryVersion;
    uint8_t canChannels;  // channels on the board
    uint8_t reserved[3];
    char serialNumber[20];  // NUL-terminated
    char productName[32];   // NUL-terminated
} VciBoardInfo;

#pragma pack(pop)

CONTROLCAN_API uint32_t VCI_OpenDevice(uint32_t deviceType, uint32_t deviceIndex,
                                       uint32_t reserved);
CONTROLCAN_API uint32_t VCI_CloseDevice(uint32_t deviceType, uint32_t deviceIndex);
CONTROLCAN_API uint32_t VCI_InitCAN(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                                    VciInitConfig* config);
CONTROLCAN_API uint32_t VCI_ReadBoardInfo(uint32_t deviceType, uint32_t deviceIndex,
                                          VciBoardInfo* info);
CONTROLCAN_API uint32_t VCI_StartCAN(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex);
CONTROLCAN_API uint32_t VCI_ClearBuffer(uint32_t deviceType, uint32_t deviceIndex,
                                        uint32_t canIndex);
// Takes up to count frames; returns how many it took.
CONTROLCAN_API uint32_t VCI_Transmit(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                                     VciCanFrame* frames, uint32_t count);
// Stores up to capacity frames, waiting up to waitMs for the first (waitMs as int32_t: a negative
// value waits 0 ms).
CONTROLCAN_API uint32_t VCI_Receive(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                                    VciCanFrame* frames, uint32_t capacity, int32_t waitMs);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(VciInitConfig) == 16, "initialisation record is 16 bytes");
static_assert(sizeof(VciCanFrame) == 24, "frame record is 24 bytes");
static_assert(sizeof(VciBoardInfo) == 64, "board information is 64 bytes");
#endif
