/* vk_upgrade: firmware upgrade of the joints over CAN, for a host program outside the suite.
 * The host opens an adapter under a device index of its choice (upgrade_initDLL), checks what
 * runs on a node (upgrade_nodeCheck), switches it between application and boot loader
 * (upgrade_execute) and writes a firmware image into it (upgrade_upgrade), which runs on a
 * thread of the library and reports through the upgrade callback.
 *
 * Results: 0 success, 2 device index without an entry or unsupported device type, 100 failure
 * of the adapter, of the protocol or of an argument (null pointer, frame longer than 8 bytes).
 * Each failure also writes one line to standard output ("[upgrade]..." or "[vortel]...").
 *
 * Threads: every export may be called from any thread, also from inside a callback. The library
 * holds none of its locks while it calls a callback. Callbacks of one kind never run at the same
 * time (across all device indexes), and a setter returns only after a running callback of its
 * kind has finished (a setter called from inside a callback stores at once). Callbacks must not
 * block: the send callback runs on the thread that sent (the caller's, or the upgrade thread
 * during an upgrade), the receive callback on the receive thread of the adapter, the upgrade
 * callback on the upgrade thread, and each of them holds up its thread and the other callbacks
 * of its kind while it runs.
 * From inside any callback, upgrade_initDLL, upgrade_freeDLL and upgrade_upgrade return 100 and
 * change nothing (they wait for threads that may be waiting to run a callback), and
 * upgrade_stopUpgrade only raises the stop flag (the upgrade ends with state 3 at its next stop
 * test). On an adapter's own receive thread (in the receive callback) upgrade_nodeCheck,
 * upgrade_execute and upgrade_writeData of that same index return 100 as well: its requests wait
 * for replies that only that thread delivers.
 * Exports on one device index are serialised: a request and the wait for its reply, and a whole
 * node check, are one step; another thread's send on that index waits meanwhile (at most 3000 ms
 * during an upgrade). Opening, closing and replacing an index's adapter are one step each: two
 * threads initialising one index at once both get a working adapter. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#define UPGRADE_API __attribute__((visibility("default")))

/* One CAN frame, 20 bytes. */
typedef struct _upgrade_CanMsg {
    uint32_t id; /* 11 or 29 bits, no flag bits */
    uint32_t
        timeStamp; /* 0 on frames the library builds; carried unchanged to and from the adapter */
    uint8_t sendType; /* 1 on frames the library builds, 0 on received frames */
    uint8_t remote;   /* 1 remote frame */
    uint8_t extended; /* 1 29-bit identifier */
    uint8_t len;      /* 0 to 8 */
    uint8_t data[8];  /* the first len bytes are used */
} _upgrade_CanMsg;

/* Nominal bit rate; the value is the rate in kbit/s. */
typedef enum upgrade_Baudrate {
    UPGRADE_BAUD_10K = 10,
    UPGRADE_BAUD_20K = 20,
    UPGRADE_BAUD_50K = 50,
    UPGRADE_BAUD_100K = 100,
    UPGRADE_BAUD_125K = 125,
    UPGRADE_BAUD_250K = 250,
    UPGRADE_BAUD_500K = 500,
    UPGRADE_BAUD_1000K = 1000
} upgrade_Baudrate;

/* What runs on a node. */
typedef enum upgrade_FMType {
    UPGRADE_FM_APPLICATION = 0,
    UPGRADE_FM_BOOTLOADER = 1
} upgrade_FMType;

/* 2: a joint running its CANopen application (it answered node guarding); 0: a node that
 * answered only the boot loader's query. */
typedef enum upgrade_MotorType {
    UPGRADE_MOTOR_BOOTLOADER = 0,
    UPGRADE_MOTOR_REVADIDA = 2
} upgrade_MotorType;

typedef enum upgrade_UpgradeState {
    UPGRADE_STATE_STARTED = 0,
    UPGRADE_STATE_PROGRESS = 1, /* progress or information */
    UPGRADE_STATE_SUCCESS = 2,
    UPGRADE_STATE_STOPPED = 3, /* stopped by the host */
    UPGRADE_STATE_FAILED = 4
} upgrade_UpgradeState;

/* Device types of upgrade_initDLL. */
#define UPGRADE_DEVICE_CONTROLCAN 4 /* USB-CAN adapter through the ControlCAN library */
#define UPGRADE_DEVICE_CANABLE 11   /* CANable adapter through vk_canable */

/* Every frame the library sends, in the order the frames of a device index went on the bus: a
 * plain frame once its send was tried (also when it failed), the frames of a request once the
 * request ended (reply or time-out) and only when they went out. */
typedef void (*upgrade_SendCallFunction)(const _upgrade_CanMsg* msg);
/* Every frame received, before the library decodes it. */
typedef void (*upgrade_ReceiveCallFunction)(const _upgrade_CanMsg* msg);
/* The upgrade's progress (0 to 100) and outcome; text is a constant string of the library, ""
 * when there is nothing to say. */
typedef void (*upgrade_UpgradeCallFunction)(upgrade_UpgradeState state, int progress,
                                            const char* text);

#ifdef __cplusplus
static_assert(sizeof(_upgrade_CanMsg) == 20, "the frame record is 20 bytes");
static_assert(offsetof(_upgrade_CanMsg, timeStamp) == 4, "timeStamp at offset 4");
static_assert(offsetof(_upgrade_CanMsg, sendType) == 8, "sendType at offset 8");
static_assert(offsetof(_upgrade_CanMsg, remote) == 9, "remote at offset 9");
static_assert(offsetof(_upgrade_CanMsg, extended) == 10, "extended at offset 10");
static_assert(offsetof(_upgrade_CanMsg, len) == 11, "len at offset 11");
static_assert(offsetof(_upgrade_CanMsg, data) == 12, "data at offset 12");
static_assert(sizeof(upgrade_Baudrate) == 4 && sizeof(upgrade_FMType) == 4 &&
                  sizeof(upgrade_MotorType) == 4 && sizeof(upgrade_UpgradeState) == 4,
              "enumerations pass as 32-bit values");
static_assert(sizeof(wchar_t) == 4, "firmware paths are UTF-32 here");
extern "C" {
#endif

/* Opens adapter devIndex of devType (4 or 11) at baud; an earlier entry of devIndex is closed
 * first. 0 open; 2 unsupported devType (nothing changes); 100 the open failed (the entry stays,
 * not open). */
UPGRADE_API int upgrade_initDLL(int devType, int devIndex, int canIndex, upgrade_Baudrate baud);
/* Stops a running upgrade, closes the adapter and removes the entry. 100: it was not open. */
UPGRADE_API int upgrade_freeDLL(int devIndex);
/* What runs on nodeId. text receives at most 28 characters and a terminating zero (29 bytes).
 * 0 answered; 100 no answer (outputs untouched). */
UPGRADE_API int upgrade_nodeCheck(int devIndex, unsigned nodeId, char* text, upgrade_FMType* fmType,
                                  upgrade_MotorType* motorType, unsigned timeoutMs);
/* target 1: into the boot loader, 0: start the application; no reply is awaited. */
UPGRADE_API int upgrade_execute(int devIndex, unsigned nodeId, upgrade_FMType target);
/* Starts the upgrade thread (after ending one still running on devIndex) and returns 0 at once;
 * the outcome arrives through the upgrade callback. */
UPGRADE_API int upgrade_upgrade(int devIndex, unsigned nodeId, upgrade_MotorType motorType,
                                const wchar_t* firmwareFile, int frameDelayUs);
/* Sends the frame unchanged. The send callback sees it after the send (also one that failed),
 * before this returns; a frame refused before the send (null, len above 8) is not reported. */
UPGRADE_API int upgrade_writeData(int devIndex, const _upgrade_CanMsg* msg);
/* Raises the stop flag and waits for the upgrade thread to end; 0. */
UPGRADE_API int upgrade_stopUpgrade(int devIndex);
/* The callbacks apply to every device index; null: not called. Always 0. */
UPGRADE_API int upgrade_setSendCallFunction(upgrade_SendCallFunction fn);
UPGRADE_API int upgrade_setReceiveCallFunction(upgrade_ReceiveCallFunction fn);
UPGRADE_API int upgrade_setUpgradeCallFunction(upgrade_UpgradeCallFunction fn);

#ifdef __cplusplus
}
#endif
