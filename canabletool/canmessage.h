// CanMessage: the bus monitor's record of one frame it received or sent, as the table shows it.
// Built by the listen thread (received frames) and the send thread (sent frames), carried to the
// collector HandleThread through queued signals, taken by the main window in batches.
//
// Threads: a plain value; copies share the data bytes (implicit sharing), so a copy may go to
// another thread.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QTime>
#include <cstdint>

#include "canable.h"

// A classic CAN frame carries at most this many data bytes.
constexpr int kMaxFrameBytes = 8;

struct CanMessage {
    uint8_t direction = 0;  // 0 received, 1 sent
    uint32_t id = 0;        // without flag bits; received extended ids masked to 29 bits
    QTime time;             // local time of day when read, or just before the write
    int32_t dlc = 0;        // 0..8, the number of data bytes
    QByteArray data;
    uint8_t extended = 0;  // 1: 29-bit identifier
    uint8_t remote = 0;    // 1: remote frame
    uint8_t status = 0;    // 1: read or written, 0: the write failed
};

Q_DECLARE_METATYPE(CanMessage)

// The local time of day now, to the millisecond, as the records carry it. Cheap enough for every
// frame: the zone's offset from UTC is looked up at most once a second per thread (a time-of-day
// call of its own reads the zone file each time). Any thread.
QTime timeOfDayNow();

// Registers CanMessage under its name "CanMessage" for queued connections; any thread, repeatable.
void registerCanMessage();

// The record of a frame the driver delivered: direction 0, status 1, the current time of day.
// A length code above 8 is read as 8, so nothing beyond the frame's bytes is ever read.
CanMessage receivedMessage(const _canable_CanMsg& frame);

// The driver's frame record of a message to send; at most 8 data bytes are taken.
_canable_CanMsg frameOf(uint32_t id, const QByteArray& data, bool extended, bool remote);
