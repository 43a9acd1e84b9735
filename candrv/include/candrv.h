/* vk_candrv: one frame interface over three kinds of USB-CAN adapter (ControlCAN kind 4,
 * CANable kind 11, ZLG CAN-FD kind 42).
 * Callers: the joint library. candrv_initDLL and candrv_freeDLL change the list of open
 * connections and must not run at the same time as each other (the caller serialises them);
 * on one handle, one reader and any number of writers may run at once. The library keeps no
 * lock of its own except the ZLG backend's device map. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define CANDRV_API __attribute__((visibility("default")))

/* One classic CAN frame, 24 bytes, little-endian; the layout crosses deliverables. */
struct _candrv_CanMsg {
    uint32_t id;     /* 11 or 29 bits, no flag bits */
    uint8_t data[8]; /* the first len bytes carry meaning */
    uint8_t len;     /* 0 to 8 */
    uint8_t reserved1[7];
    uint8_t remote;   /* 1 remote frame */
    uint8_t extended; /* 1 29-bit identifier */
    uint8_t reserved2[2];
};
static_assert(sizeof(_candrv_CanMsg) == 24, "the frame record is 24 bytes");
static_assert(offsetof(_candrv_CanMsg, id) == 0, "id at offset 0");
static_assert(offsetof(_candrv_CanMsg, data) == 4, "data at offset 4");
static_assert(offsetof(_candrv_CanMsg, len) == 12, "len at offset 12");
static_assert(offsetof(_candrv_CanMsg, remote) == 20, "remote at offset 20");
static_assert(offsetof(_candrv_CanMsg, extended) == 21, "extended at offset 21");

/* Adapter kinds; every other value is refused. */
enum candrv_DevType : int32_t {
    CANDRV_DEV_CONTROLCAN = 4,
    CANDRV_DEV_CANABLE = 11,
    CANDRV_DEV_ZLG = 42,
};

/* Nominal bit rate in kbit/s (the value is the rate; the CANable and ZLG backends take any). */
enum candrv_Baudrate : uint32_t {
    CANDRV_BAUD_10K = 10,
    CANDRV_BAUD_20K = 20,
    CANDRV_BAUD_33K = 33,
    CANDRV_BAUD_40K = 40,
    CANDRV_BAUD_50K = 50,
    CANDRV_BAUD_66K = 66,
    CANDRV_BAUD_80K = 80,
    CANDRV_BAUD_83K = 83,
    CANDRV_BAUD_100K = 100,
    CANDRV_BAUD_125K = 125,
    CANDRV_BAUD_200K = 200,
    CANDRV_BAUD_250K = 250,
    CANDRV_BAUD_400K = 400,
    CANDRV_BAUD_500K = 500,
    CANDRV_BAUD_666K = 666,
    CANDRV_BAUD_800K = 800,
    CANDRV_BAUD_1000K = 1000,
};

/* CAN FD data-phase bit rate in kbit/s; only the ZLG backend passes it on. */
enum candrv_DBaudrate : uint32_t {
    CANDRV_DBAUD_1000K = 1000,
    CANDRV_DBAUD_2000K = 2000,
    CANDRV_DBAUD_4000K = 4000,
    CANDRV_DBAUD_5000K = 5000,
};

namespace candrv {
class Director;
}

extern "C" {

/* 0: open, *handle holds the new handle. 5: unknown kind, null handle, or the adapter did not
 * open; *handle is not written. */
CANDRV_API int candrv_initDLL(candrv::Director** handle, candrv_DevType type, uint32_t devIndex,
                              candrv_Baudrate baud, bool canfd, candrv_DBaudrate dbaud);
/* 0: a frame is in *msg. 3: none within waitTime ms, or a failure. 4: null handle. */
CANDRV_API int candrv_readMessage(candrv::Director* handle, _candrv_CanMsg* msg, uint32_t waitTime);
/* 0: the adapter took the frame. 2: it refused it. 4: null handle. */
CANDRV_API int candrv_writeMessage(candrv::Director* handle, const _candrv_CanMsg* msg);
/* 0: closed and released. 4: null, or not an open connection of this library. */
CANDRV_API int candrv_freeDLL(candrv::Director* handle);
}
