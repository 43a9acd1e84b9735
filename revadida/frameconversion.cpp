/*
 * Converts a CAN frame by value between the adapter facade's record, the library's
 * _revadida_CanMsg and the stack's CO_CanFrame. Each function zero-initialises the target, copies
 * the identifier and flags, and copies only the clamped number of data bytes, so bytes past the
 * length stay zero.
 */
#include "frameconversion.h"

#include <algorithm>
#include <cstring>

namespace revadida {

namespace {

// Clamps a length to 8 before any memcpy: a length of 12 copies 8 bytes and yields len 8, while 5
// stays 5.
uint8_t dataLength(uint8_t len) { return std::min(len, kMaxDataBytes); }

}  // namespace

_candrv_CanMsg toAdapterFrame(const _revadida_CanMsg& record) {
    _candrv_CanMsg message{};
    message.id = record.id;
    message.len = dataLength(record.len);
    std::memcpy(message.data, record.data, message.len);
    message.remote = record.remote != 0;
    message.extended = record.extended != 0;
    return message;
}

_revadida_CanMsg fromAdapterFrame(const _candrv_CanMsg& message) {
    _revadida_CanMsg record{};
    record.id = message.id;
    record.remote = message.remote;
    record.extended = message.extended;
    record.len = dataLength(message.len);
    std::memcpy(record.data, message.data, record.len);
    return record;
}

_revadida_CanMsg dataFrame(uint16_t cobId, const uint8_t* data, uint8_t len) {
    _revadida_CanMsg record{};
    record.id = cobId;
    record.len = dataLength(len);
    // The guard lets data be null when len is 0.
    if (record.len > 0) std::memcpy(record.data, data, record.len);
    return record;
}

_revadida_CanMsg fromStackFrame(const CO_CanFrame& frame) {
    _revadida_CanMsg record{};
    record.id = frame.cobId;
    record.remote = frame.rtr != 0 ? 1 : 0;
    record.len = dataLength(frame.len);
    std::memcpy(record.data, frame.data, record.len);
    return record;
}

CO_CanFrame toStackFrame(const _revadida_CanMsg& record) {
    CO_CanFrame frame{};
    // Only the low 16 bits of the identifier reach the stack frame, and the extended flag is
    // dropped.
    frame.cobId = uint16_t(record.id);
    frame.rtr = record.remote != 0 ? 1 : 0;
    frame.len = dataLength(record.len);
    std::memcpy(frame.data, record.data, frame.len);
    return frame;
}

}  // namespace revadida
