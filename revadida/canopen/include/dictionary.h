// Access to the object dictionary of a node record: read and write one
// sub-entry with access, size and range checks, and the per-subindex write
// callbacks.
//
// Threads: the receive and timer threads call in inside the stack critical
// section; the joint library's local accessors call from any thread without
// it. Values of 1, 2 and 4 bytes are copied with single atomic loads/stores,
// longer values byte by byte (no reader is protected against a concurrent
// write of a string). A write to an entry that has a callbacks array (0x1003,
// 0x1005, 0x1006, 0x1017, 0x1800-0x180F in the master) takes the stack
// critical section itself, since its callbacks set and delete alarms; it
// leaves it again before calling driver_pdoReceiveCallback, so a local write
// never holds the critical section while the host's callback lock is taken.
#pragma once

#include "cotypes.h"

// Copies one sub-entry into dest. In: *size = capacity of dest. Out: *size =
// bytes delivered (on 0x05040005: bytes needed), *dataType = the entry's type.
// Strings deliver their characters up to the first NUL, without terminator.
// endianize has no effect. Returns 0 or an abort code.
uint32_t _getODentry(struct_CO_Data* d, uint16_t index, uint8_t subIndex, void* dest,
                     uint32_t* size, uint8_t* dataType, uint8_t checkAccess, uint8_t endianize);

// Writes one sub-entry from src. In: *size = bytes in src (0: write nothing,
// still run the callbacks). Out: *size = the variable's size. A COB-ID entry
// takes only the values cobid.h allows (else 0x06090030, nothing written). On success runs
// the subindex callback, the store hook and then driver_pdoReceiveCallback.
// endianize has no effect. Returns 0 or an abort code.
uint32_t _setODentry(struct_CO_Data* d, uint16_t index, uint8_t subIndex, const void* src,
                     uint32_t* size, uint8_t checkAccess, uint8_t endianize);

// Services that read or write a dictionary variable through a pointer of the
// node record (d->guardTime, d->errorRegister, ...) use these: the local
// accessors may touch the same variable from another thread without the
// critical section.
template <typename T>
T CO_loadValue(const T* variable) {
    return __atomic_load_n(variable, __ATOMIC_RELAXED);
}
template <typename T>
void CO_storeValue(T* variable, T value) {
    __atomic_store_n(variable, value, __ATOMIC_RELAXED);
}

// Looks an index up through the record's own lookup function.
CO_ObjdictEntry* scanIndexOD(struct_CO_Data* d, uint16_t index, uint32_t* errorCode,
                             CO_WriteCallback** callbacks);

// Stores (or, with null, clears) the write callback of one sub-entry. Returns
// the lookup's error code; 0 also when the index has no callbacks array or the
// subindex is out of range (nothing is stored then).
uint32_t RegisterSetODentryCallBack(struct_CO_Data* d, uint16_t index, uint8_t subIndex,
                                    CO_WriteCallback callback);
