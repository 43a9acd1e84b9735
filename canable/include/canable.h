/* vk_canable: CANable and candleLight USB-CAN adapters (gs_usb firmware), by device index.
 * Callers: the adapter facade's CANable backend, the bus monitor and the firmware upgrade
 * library, from any thread. One process-wide mutex serialises the four exports; a read waits
 * for its frame without holding it, so a write never waits for a read's wait. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define CANABLE_API __attribute__((visibility("default")))

/* One classic CAN frame, 24 bytes, little-endian; fields at the same offsets as _candrv_CanMsg. */
typedef struct _canable_CanMsg {
    uint32_t id; /* 11 or 29 bits, no flag bits */
    uint8_t data[8];
    uint8_t len; /* 0 to 8 */
    uint8_t reserved1[3];
    uint32_t timeStamp; /* carried through untouched, neither filled nor read here */
    uint8_t remote;     /* 1 remote frame */
    uint8_t extended;   /* 1 29-bit identifier */
    uint8_t reserved2[2];
} _canable_CanMsg;

#ifdef __cplusplus
static_assert(sizeof(_canable_CanMsg) == 24, "the frame record is 24 bytes");
static_assert(offsetof(_canable_CanMsg, data) == 4, "data at offset 4");
static_assert(offsetof(_canable_CanMsg, len) == 12, "len at offset 12");
static_assert(offsetof(_canable_CanMsg, timeStamp) == 16, "timeStamp at offset 16");
static_assert(offsetof(_canable_CanMsg, remote) == 20, "remote at offset 20");
static_assert(offsetof(_canable_CanMsg, extended) == 21, "extended at offset 21");
extern "C" {
#endif

/* 0: adapter devIndex of a fresh USB scan is open at kbps kbit/s. 1: missing or failed. */
CANABLE_API int canable_initDLL(int devIndex, int kbps);
/* 0: a received frame is in *msg. 1: no such device. 2: no frame (nothing within timeoutMs, the
 * library busy opening or closing an adapter until then, a failed USB read, an echo or an error
 * frame with nothing come behind it: echoes and error frames followed by more are passed over). */
CANABLE_API int canable_readMessage(int devIndex, _canable_CanMsg* msg, uint32_t timeoutMs);
/* 0: the frame went to the adapter (len above 8 sends 8). 1: no such device. 3: the USB write
 * failed or was not taken in time. */
CANABLE_API int canable_writeMessage(int devIndex, const _canable_CanMsg* msg);
/* 0: closed, or never opened. 1: the device was not found at its open. 4: it was not open. */
CANABLE_API int canable_freeDLL(int devIndex);

#ifdef __cplusplus
}
#endif
