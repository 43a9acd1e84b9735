// objectaccess.h - the library's own object access: its status codes, the value types of a
// transfer, and the synchronous read and write of one object of a joint.
//
// Every remote accessor is a one-line wrapper over readRemote / writeRemote: they look the device
// index up (status 1 when it is not open), take the device lock, address the adapter, point the
// master's SDO client at the node, run one transfer and close it. Callable from any thread
// except from inside a library callback (they take the device lock and wait for the answer).
// The status codes are the library's one result scheme; every export returns one of them.
#pragma once

#include <cstdint>

#include "revadida.h"

namespace revadida {

enum Status : int {
    kOk = 0,
    kNotOpen = 1,
    kAlreadyOpen = 2,
    kFrameRefused = 3,
    kLocalReadRefused = 5,
    kLocalWriteRefused = 6,  // also: the SDO client set-up was refused
    kReadTimeout = 7,        // no answer, abort, or an answer larger than the value
    kWriteTimeout = 8,       // no answer or abort
    kFailed = 100,
    // 254 and 255 are the stack's own refusals to start a transfer, passed on unchanged.
};

// CiA 301 type code of a string object; string reads pass it with their buffer size.
constexpr uint8_t kVisibleString = 9;

// The value types of the transfers: code, C++ type.
#define REVADIDA_VALUE_TYPES(X)  \
    X(REVADIDA_INT8, int8_t)     \
    X(REVADIDA_INT16, int16_t)   \
    X(REVADIDA_INT32, int32_t)   \
    X(REVADIDA_UINT8, uint8_t)   \
    X(REVADIDA_UINT16, uint16_t) \
    X(REVADIDA_UINT32, uint32_t) \
    X(REVADIDA_REAL32, float)

template <class T>
struct TypeCode;
#define REVADIDA_TYPE_CODE(code, type)         \
    template <>                                \
    struct TypeCode<type> {                    \
        static constexpr uint8_t value = code; \
    };
REVADIDA_VALUE_TYPES(REVADIDA_TYPE_CODE)
#undef REVADIDA_TYPE_CODE

// Reads one object into value (capacity size bytes). Bytes the node did not send are zeroed, so
// a string shorter than its buffer is followed by a zero byte. Status 0, 1, 6, 7, 100, 254, 255;
// node id 0 or above 127 gives 100 without a frame.
int readObject(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t dataType,
               void* value, uint32_t size, uint32_t timeoutMs);
// Writes size bytes from value. Status 0, 1, 6, 8, 100, 254, 255.
int writeObject(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                uint8_t dataType, const void* value, uint32_t size, uint32_t timeoutMs);

template <class T>
int readRemote(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, T* value,
               uint32_t timeoutMs) {
    return readObject(devIndex, nodeId, index, subIndex, TypeCode<T>::value, value, sizeof(T),
                      timeoutMs);
}

template <class T>
int writeRemote(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, T value,
                uint32_t timeoutMs) {
    return writeObject(devIndex, nodeId, index, subIndex, TypeCode<T>::value, &value, sizeof(T),
                       timeoutMs);
}

// String objects (0x1008, 0x1009, 0x100A): buffer of 64 bytes, filled with the bytes received
// and no terminator when all 64 are used; status as readObject.
constexpr uint32_t kStringBufferSize = 64;
inline int readString(uint8_t devIndex, uint8_t nodeId, uint16_t index, char* buffer,
                      uint32_t timeoutMs) {
    return readObject(devIndex, nodeId, index, 0, kVisibleString, buffer, kStringBufferSize,
                      timeoutMs);
}

}  // namespace revadida
