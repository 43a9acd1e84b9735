/*
 * Converts between the driver's frame record and the monitor's CanMessage, capping data at 8 bytes
 * both ways. Received frames are stamped with the local time of day, computed from UTC plus a zone
 * offset cached per thread for one second.
 */
#include "canmessage.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

QTime timeOfDayNow() {
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    constexpr qint64 kOffsetValidMs = 1000;
    thread_local qint64 offsetMs = 0;
    thread_local qint64 offsetUntilMs = 0;  // UTC; a clock set back also looks the offset up
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    // The offset is looked up again when the cached one expires, or when the clock reads more than
    // a second earlier than when it was cached.
    if (utcMs >= offsetUntilMs || utcMs < offsetUntilMs - kOffsetValidMs) {
        offsetMs = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc() * qint64(1000);
        offsetUntilMs = utcMs + kOffsetValidMs;
    }
    // The double modulo keeps the result in 0..day-1 even when utcMs + offsetMs is negative; for
    // example, -1000 becomes 86399000.
    const qint64 localMs = ((utcMs + offsetMs) % kDayMs + kDayMs) % kDayMs;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(localMs));
}

void registerCanMessage() { qRegisterMetaType<CanMessage>("CanMessage"); }

CanMessage receivedMessage(const _canable_CanMsg& frame) {
    constexpr uint32_t kExtendedIdMask = 0x1FFFFFFF;
    const int len = std::min<int>(frame.len, kMaxFrameBytes);
    CanMessage msg;
    msg.direction = 0;
    // Extended ids are masked to 29 bits; standard ids are kept as the driver gave them.
    msg.id = frame.extended ? frame.id & kExtendedIdMask : frame.id;
    msg.time = timeOfDayNow();
    msg.dlc = len;
    msg.data = QByteArray(reinterpret_cast<const char*>(frame.data), len);
    msg.extended = frame.extended;
    msg.remote = frame.remote;
    msg.status = 1;
    return msg;
}

_canable_CanMsg frameOf(uint32_t id, const QByteArray& data, bool extended, bool remote) {
    _canable_CanMsg frame{};
    // Data beyond 8 bytes is dropped. The frame starts zeroed, so the bytes after len stay 0.
    const int len = std::min(data.size(), kMaxFrameBytes);
    frame.id = id;
    std::memcpy(frame.data, data.constData(), static_cast<size_t>(len));
    frame.len = static_cast<uint8_t>(len);
    frame.extended = extended ? 1 : 0;
    frame.remote = remote ? 1 : 0;
    return frame;
}
