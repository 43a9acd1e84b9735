/*
 * Bounded frame log: each append runs under the lock and drops the oldest record once past
 * capacity. Draining swaps the whole list out.
 */
#include "framelog.h"

void FrameLog::append(const CanMsgRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.append(record);
    if (records_.size() > kCapacity) records_.removeFirst();
}

void FrameLog::takeAll(QList<CanMsgRecord>& out) {
    QList<CanMsgRecord> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(records_);
    }
    // The swap into out happens after unlocking, so out's earlier records are destroyed outside
    // the lock.
    out.swap(taken);
}
