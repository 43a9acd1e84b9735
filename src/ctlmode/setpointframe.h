// The set-point frame of the streaming modes and plans: on each tick the value is mirrored into
// the master's own dictionary (which fires the dictionary callback, so the plot shows the
// commanded value), sent little-endian to the joint's RPDO1 (COB-ID 0x200 + node id), and
// followed by a SYNC frame (0x80, one byte 0) when the stream sends synchronously. No result is
// looked at: a refused frame is lost and the next tick sends the next value.
//
// Threads: the stream's thread. No lock, no allocation.
#pragma once

#include <QtGlobal>
#include <type_traits>

#include "revadida.h"

// Where one stream's frames go, fixed when the stream starts.
struct StreamTarget {
    quint8 devIndex = 0;
    quint8 nodeId = 0;
    bool sync = false;
};

namespace setpointframe {

constexpr quint16 kRpdo1Base = 0x200;
constexpr quint16 kSyncId = 0x80;

// mirror: the master's local setter of the streamed object (revadida_setLocalTargetPos, say).
template <class T>
void send(const StreamTarget& target, T value, int (*mirror)(T)) {
    static_assert(std::is_integral_v<T>, "set-points are integers");
    mirror(value);
    using Bits = std::make_unsigned_t<T>;
    const Bits bits = Bits(value);
    quint8 data[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) data[i] = quint8(bits >> (8 * i));
    revadida_writeCanData(target.devIndex, quint16(kRpdo1Base + target.nodeId), data,
                          quint8(sizeof(T)));
    if (target.sync) {
        const quint8 counter = 0;
        revadida_writeCanData(target.devIndex, kSyncId, &counter, 1);
    }
}

}  // namespace setpointframe
