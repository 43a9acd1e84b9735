// revadida_accessors.h - the object accessors of the joint library vk_revadida: the last part of
// revadida.h, which includes it after the types it uses (clients include revadida.h).
//
// Local accessors (revadida_getLocal* / revadida_setLocal*, revadida_readLocalDirectory,
// revadida_writeLocalDirectory) read and write the master's own dictionary in this process: no
// frame is sent, no library lock is taken, so they may be called from any thread, also from
// inside the library's callbacks. Every successful local write reports (index, subindex, type
// code, address) to the PDO callback on the calling thread. Getters give 0 or 5, setters 0 or
// 6, the generic pair also 100 for a type code outside 2 to 8.
//
// Remote accessors (revadida_get* / revadida_set* with device index and node id) read or write
// one object of a joint by SDO and block until the transfer has finished or the time-out (ms)
// has passed; transfers of all threads and adapters run one at a time. Status codes as in
// revadida.h: 0, 1 adapter not open, 6, 7 read / 8 write not finished in time, 100, 254, 255.
// A getter leaves the caller's variable untouched unless it returns 0; a null value pointer
// gives 100. Channel arguments are added to the base index of their parameter set (modulo
// 0x10000), a mapping entry addresses subindex entry + 1 (modulo 256, so entry 255 is subindex
// 0), a subindex argument is used unchanged.
//
// The option and mode accessors carry the values of the enumerations below; on the bus an
// option code is a signed 16-bit value and a mode one signed byte. A value that does not fit
// that width is refused with 100 and nothing is sent.
//
// The string getters fill the caller's buffer of at least 64 bytes with the bytes the joint
// sent and zero the rest of the 64 bytes; a text of all 64 bytes has no terminating zero.
#pragma once

#include <cstdint>

#include "accessormacros.h"
#include "communicationtable.h"
#include "localtable.h"
#include "manufacturertable.h"
#include "profiletable.h"

// Quick stop option code (0x605A).
enum revadida_QuickStopOption : int32_t {
    REVADIDA_QUICK_STOP_DISABLE_DRIVE = 0,
    REVADIDA_QUICK_STOP_SLOW_DOWN_RAMP = 1,
    REVADIDA_QUICK_STOP_QUICK_STOP_RAMP = 2,
    REVADIDA_QUICK_STOP_CURRENT_LIMIT = 3,
    REVADIDA_QUICK_STOP_VOLTAGE_LIMIT = 4,
    // The same slow-downs, staying in the quick-stop-active state afterwards.
    REVADIDA_QUICK_STOP_SLOW_DOWN_RAMP_STAY = 5,
    REVADIDA_QUICK_STOP_QUICK_STOP_RAMP_STAY = 6,
    REVADIDA_QUICK_STOP_CURRENT_LIMIT_STAY = 7,
    REVADIDA_QUICK_STOP_VOLTAGE_LIMIT_STAY = 8,
};

// Shutdown option code (0x605B).
enum revadida_ShutdownOption : int32_t {
    REVADIDA_SHUTDOWN_DISABLE_DRIVE = 0,
    REVADIDA_SHUTDOWN_SLOW_DOWN_RAMP = 1,  // then disable the drive function
};

// Disable operation option code (0x605C).
enum revadida_DisableOperationOption : int32_t {
    REVADIDA_DISABLE_OPERATION_DISABLE_DRIVE = 0,
    REVADIDA_DISABLE_OPERATION_SLOW_DOWN_RAMP = 1,  // then disable the drive function
};

// Halt option code (0x605D).
enum revadida_HaltOption : int32_t {
    REVADIDA_HALT_DISABLE_DRIVE = 0,
    REVADIDA_HALT_SLOW_DOWN_RAMP = 1,
    REVADIDA_HALT_QUICK_STOP_RAMP = 2,
    REVADIDA_HALT_CURRENT_LIMIT = 3,
    REVADIDA_HALT_VOLTAGE_LIMIT = 4,
};

// Fault reaction option code (0x605E).
enum revadida_FaultReactionOption : int32_t {
    REVADIDA_FAULT_REACTION_DISABLE_DRIVE = 0,
    REVADIDA_FAULT_REACTION_SLOW_DOWN_RAMP = 1,
    REVADIDA_FAULT_REACTION_QUICK_STOP_RAMP = 2,
    REVADIDA_FAULT_REACTION_CURRENT_LIMIT = 3,
    REVADIDA_FAULT_REACTION_VOLTAGE_LIMIT = 4,
};

// Modes of operation (0x6060) and their display (0x6061); the negative modes are the joint's
// own.
enum revadida_OperateMode : int32_t {
    REVADIDA_MODE_AUTO_TUNING = -4,
    REVADIDA_MODE_INL_CALIBRATION = -3,
    REVADIDA_MODE_ROTOR_ALIGNING = -2,
    REVADIDA_MODE_NONE = 0,
    REVADIDA_MODE_PROFILE_POSITION = 1,
    REVADIDA_MODE_VELOCITY = 2,
    REVADIDA_MODE_PROFILE_VELOCITY = 3,
    REVADIDA_MODE_PROFILE_TORQUE = 4,
    REVADIDA_MODE_HOMING = 6,
    REVADIDA_MODE_INTERPOLATED_POSITION = 7,
    REVADIDA_MODE_CYCLIC_SYNC_POSITION = 8,
    REVADIDA_MODE_CYCLIC_SYNC_VELOCITY = 9,
    REVADIDA_MODE_CYCLIC_SYNC_TORQUE = 10,
};

#define REVADIDA_DECLARE_LOCAL_PLAIN(name, index, subIndex, T, dir) \
    REVADIDA_DECLARE_##dir(Local##name, T, REVADIDA_LOCAL_NONE, ())
#define REVADIDA_DECLARE_LOCAL_CHANNEL(name, base, subIndex, T, dir) \
    REVADIDA_DECLARE_##dir(Local##name, T, REVADIDA_LOCAL_BY_CHANNEL, ())
#define REVADIDA_DECLARE_LOCAL_MAPPING(name, base, T, dir) \
    REVADIDA_DECLARE_##dir(Local##name, T, REVADIDA_LOCAL_BY_MAPPING, ())
#define REVADIDA_DECLARE_LOCAL_MOTOR(name, index, T, dir) \
    REVADIDA_DECLARE_##dir(Local##name, T, REVADIDA_LOCAL_BY_MOTOR, ())
#define REVADIDA_DECLARE_REMOTE_PLAIN(name, index, subIndex, T, dir) \
    REVADIDA_DECLARE_##dir(name, T, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT)
#define REVADIDA_DECLARE_REMOTE_CHANNEL(name, base, subIndex, T, dir) \
    REVADIDA_DECLARE_##dir(name, T, REVADIDA_REMOTE_BY_CHANNEL, REVADIDA_REMOTE_TIMEOUT)
#define REVADIDA_DECLARE_REMOTE_MAPPING(name, base, T, dir) \
    REVADIDA_DECLARE_##dir(name, T, REVADIDA_REMOTE_BY_MAPPING, REVADIDA_REMOTE_TIMEOUT)
#define REVADIDA_DECLARE_REMOTE_SUBINDEX(name, index, T, dir) \
    REVADIDA_DECLARE_##dir(name, T, REVADIDA_REMOTE_BY_SUBINDEX, REVADIDA_REMOTE_TIMEOUT)
#define REVADIDA_DECLARE_REMOTE_STRING(name, index) \
    REVADIDA_DECLARE_Get(name, char, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT)
#define REVADIDA_DECLARE_REMOTE_ENUM(name, index, Wire, Enum, dir) \
    REVADIDA_DECLARE_##dir(name, Enum, REVADIDA_REMOTE_NODE, REVADIDA_REMOTE_TIMEOUT)

extern "C" {

// The master's own dictionary. type (2 to 8) gives only the width of value: a read accepts
// an entry no wider than it, a write needs exactly the entry's width.
REVADIDA_API int revadida_readLocalDirectory(uint16_t index, uint8_t subIndex,
                                             revadida_DataType type, void* value);
REVADIDA_API int revadida_writeLocalDirectory(uint16_t index, uint8_t subIndex,
                                              revadida_DataType type, const void* value);

REVADIDA_LOCAL_PLAIN(REVADIDA_DECLARE_LOCAL_PLAIN)
REVADIDA_LOCAL_CHANNEL(REVADIDA_DECLARE_LOCAL_CHANNEL)
REVADIDA_LOCAL_MAPPING(REVADIDA_DECLARE_LOCAL_MAPPING)
REVADIDA_LOCAL_MOTOR(REVADIDA_DECLARE_LOCAL_MOTOR)

// A joint's communication objects.
REVADIDA_COMM_PLAIN(REVADIDA_DECLARE_REMOTE_PLAIN)
REVADIDA_COMM_SUBINDEX(REVADIDA_DECLARE_REMOTE_SUBINDEX)
REVADIDA_COMM_STRING(REVADIDA_DECLARE_REMOTE_STRING)
REVADIDA_COMM_CHANNEL(REVADIDA_DECLARE_REMOTE_CHANNEL)
REVADIDA_COMM_MAPPING(REVADIDA_DECLARE_REMOTE_MAPPING)

// A joint's manufacturer objects.
REVADIDA_MANUFACTURER_PLAIN(REVADIDA_DECLARE_REMOTE_PLAIN)

// A joint's drive-profile objects.
REVADIDA_PROFILE_PLAIN(REVADIDA_DECLARE_REMOTE_PLAIN)
REVADIDA_PROFILE_ENUM(REVADIDA_DECLARE_REMOTE_ENUM)

}  // extern "C"
