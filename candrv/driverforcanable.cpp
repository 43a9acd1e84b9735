/*
 * Adapts the facade to the canable exports. Open and close wrap the library's init and free for
 * one device index, and opened_ makes a second close a no-op. Send and receive copy each field
 * between _candrv_CanMsg and _canable_CanMsg, clamping the length to eight bytes both ways.
 */
#include "driverforcanable.h"

#include <algorithm>
#include <cstring>

#include "canable.h"

namespace candrv {

namespace {

constexpr uint8_t kMaxLen = 8;

}  // namespace

int DriverForCanable::canOpen(unsigned devIndex, candrv_Baudrate baud, bool, candrv_DBaudrate) {
    if (canable_initDLL(static_cast<int>(devIndex), static_cast<int>(baud)) != 0) return 1;
    opened_ = true;
    return 0;
}

int DriverForCanable::canClose(unsigned devIndex) {
    if (opened_) {
        canable_freeDLL(static_cast<int>(devIndex));
        opened_ = false;
    }
    return 0;
}

int DriverForCanable::canSend(unsigned devIndex, const _candrv_CanMsg* msg) {
    _canable_CanMsg frame{};
    frame.id = msg->id;
    frame.remote = msg->remote;
    frame.extended = msg->extended;
    // A caller's len above 8, such as 12, is sent as 8, so the memcpy never reads past data[8].
    frame.len = std::min(msg->len, kMaxLen);
    std::memcpy(frame.data, msg->data, frame.len);
    frame.timeStamp = 0;
    // Any nonzero write result becomes 2, the facade's refused code.
    return canable_writeMessage(static_cast<int>(devIndex), &frame) == 0 ? 0 : 2;
}

int DriverForCanable::canReceive(unsigned devIndex, _candrv_CanMsg* msg, unsigned waitTime) {
    _canable_CanMsg frame{};
    // Any nonzero read result, timeout or failure alike, becomes 3, and *msg is left unwritten.
    if (canable_readMessage(static_cast<int>(devIndex), &frame, waitTime) != 0) return 3;
    msg->id = frame.id;
    msg->len = std::min(frame.len, kMaxLen);
    msg->remote = frame.remote;
    msg->extended = frame.extended;
    std::memcpy(msg->data, frame.data, msg->len);
    return 0;
}

}  // namespace candrv
