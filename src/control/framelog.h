// FrameLog: a bounded log of CAN frames for the log and error pages. Appending beyond the
// capacity drops the oldest record, so the log keeps the newest frames; the pages drain it all at
// once. Appending and dropping take constant time, for the receive thread's sake.
//
// Threads: any; the log's own mutex guards its records and is never held while anything else
// is called.
#pragma once

#include <QList>
#include <mutex>

#include "canmsgrecord.h"

class FrameLog {
public:
    static constexpr int kCapacity = 20000;

    void append(const CanMsgRecord& record);
    // out becomes every record, oldest first (its earlier content is dropped); the log is empty
    // afterwards.
    void takeAll(QList<CanMsgRecord>& out);

private:
    std::mutex mutex_;  // guards records_
    QList<CanMsgRecord> records_;
};
