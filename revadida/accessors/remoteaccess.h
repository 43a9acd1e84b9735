// remoteaccess.h - the bodies of the remote accessors: one SDO transfer of a joint object.
//
// Called on the exporting function's thread; each call blocks for its transfer, which the joint
// library runs under its device lock (so never from inside a library callback). The getters
// read into a copy of the caller's variable and store it only on success, so the caller's
// variable is untouched by any failure. No exception leaves these functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "objectaccess.h"

namespace revadida::accessors {

template <class T>
int getRemote(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, T* value,
              uint32_t timeoutMs) noexcept {
    if (value == nullptr) return kFailed;
    try {
        T local;
        std::memcpy(&local, value, sizeof(T));
        const int status = readRemote<T>(devIndex, nodeId, index, subIndex, &local, timeoutMs);
        if (status == kOk) std::memcpy(value, &local, sizeof(T));
        return status;
    } catch (...) {
        return kFailed;
    }
}

template <class T>
int setRemote(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, T value,
              uint32_t timeoutMs) noexcept {
    try {
        return writeRemote<T>(devIndex, nodeId, index, subIndex, value, timeoutMs);
    } catch (...) {
        return kFailed;
    }
}

// An option code or mode: Wire on the bus (int16 or int8), widened with its sign into the
// 32-bit enumeration E. The read starts from 0 so that a shorter answer widens cleanly.
template <class Wire, class E>
int getRemoteEnum(uint8_t devIndex, uint8_t nodeId, uint16_t index, E* value,
                  uint32_t timeoutMs) noexcept {
    if (value == nullptr) return kFailed;
    Wire wire = 0;
    const int status = getRemote<Wire>(devIndex, nodeId, index, 0, &wire, timeoutMs);
    if (status == kOk) *value = static_cast<E>(static_cast<int32_t>(wire));
    return status;
}

// A value outside the range of Wire would lose its upper bits on the bus and command the joint
// something else than the caller asked for: it is refused and nothing is sent.
template <class Wire, class E>
int setRemoteEnum(uint8_t devIndex, uint8_t nodeId, uint16_t index, E value,
                  uint32_t timeoutMs) noexcept {
    const auto wide = static_cast<int32_t>(value);
    if (wide < std::numeric_limits<Wire>::min() || wide > std::numeric_limits<Wire>::max())
        return kFailed;
    return setRemote<Wire>(devIndex, nodeId, index, 0, static_cast<Wire>(wide), timeoutMs);
}

}  // namespace revadida::accessors
