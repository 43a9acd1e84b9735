// localdictionary.h - reads and writes of the master's own dictionary for the local accessors.
//
// Called on any thread, also from inside the library's callbacks: takes no lock of the joint
// library. The dictionary layer copies values of 1, 2 and 4 bytes as single atomic copies and
// takes the stack's critical section itself for entries whose write callbacks re-arm alarms.
// A successful write ends with the dictionary-write hook, which reports it to the PDO callback
// on the calling thread.
#pragma once

#include <cstdint>

namespace revadida::accessors {

// Reads one sub-entry into value of capacity size bytes (an entry wider than that is refused;
// a narrower one fills value from its first byte). 0, or 5 when the dictionary refused.
int readLocal(uint16_t index, uint8_t subIndex, void* value, uint32_t size) noexcept;
// Writes size bytes, which must be the entry's own width; access rights are not checked, so
// read-only entries of the master can be written too. 0, or 6 when the dictionary refused.
int writeLocal(uint16_t index, uint8_t subIndex, const void* value, uint32_t size) noexcept;

template <class T>
int getLocal(uint16_t index, uint8_t subIndex, T* value) noexcept {
    return readLocal(index, subIndex, value, sizeof(T));
}

template <class T>
int setLocal(uint16_t index, uint8_t subIndex, T value) noexcept {
    return writeLocal(index, subIndex, &value, sizeof(T));
}

}  // namespace revadida::accessors
