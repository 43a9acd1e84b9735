// CanMsgRecord: one CAN frame the program sent or received, as the device manager logs it and
// hands it to the working mode's frame handler. Copies share the data bytes.
#pragma once

#include <QByteArray>
#include <QTime>

struct CanMsgRecord {
    QTime time;            // local time of day when logged
    quint8 direction = 0;  // 0 received, 1 sent
    bool remote = false;
    bool extended = false;  // 29-bit identifier
    quint32 id = 0;
    QByteArray data;  // 0 to 8 bytes
};
