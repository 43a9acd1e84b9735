// SendItem: one entry of a bus-monitor send list, built by the send panel from its editors or a
// list row and walked by the send thread.
//
// Threads: a plain value, copied with its list.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

#include "canmessage.h"

struct SendItem {
    uint32_t id = 0;  // as entered, without flag bits
    QByteArray data;  // the frame's bytes; their count is the frame length
    bool extended = false;
    bool remote = false;
    int32_t framesPerSend = 0;  // frames written back to back per send; 0 or less: none
    int32_t sendCount = 0;      // sends of this entry per pass; 0 or less: skipped
    uint32_t interval = 0;      // milliseconds from a send of this entry to the run's next send

    // A frame carries at most 8 data bytes; the panel refuses entries with more.
    bool fitsFrame() const { return data.size() <= kMaxFrameBytes; }
};

using SendList = QList<SendItem>;
