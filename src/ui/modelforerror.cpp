/*
 * Feeds the error table from the device manager's error frames on each timer tick. Rows whose
 * frame is a probe abort are drawn in grey, and kProbeNote is put before their tooltip.
 */
#include "modelforerror.h"

#include <QBrush>

#include "idevmanager.h"

namespace {

// Text colour of the probe-abort rows.
const QColor kProbeAbortText(128, 128, 128);

// A joint's abort (received on 0x581..0x5FF, eight bytes) of an upload of an index from 0xC000
// on: only the joint library's probes ask for those.
bool isProbeAbort(const CanMsgRecord& frame) {
    constexpr quint32 kFirstAnswerId = 0x581;
    constexpr quint32 kLastAnswerId = 0x5FF;
    constexpr quint16 kFirstProbedIndex = 0xC000;
    const QByteArray& data = frame.data;
    // Only received (direction 0), standard, non-remote frames of exactly eight bytes on the
    // answer ids, starting with 0x80, qualify.
    if (frame.direction != 0 || frame.extended || frame.remote || frame.id < kFirstAnswerId ||
        frame.id > kLastAnswerId || data.size() != 8 || quint8(data[0]) != 0x80)
        return false;
    // Bytes 1 and 2 hold the index, low byte first: bytes 00 C0 give 0xC000.
    const auto index = quint16(quint8(data[1]) | quint8(data[2]) << 8);
    return index >= kFirstProbedIndex;
}

}  // namespace

ModelForError::ModelForError(QObject* parent) : IModelForDebug(parent) {}

QVariant ModelForError::data(const QModelIndex& index, int role) const {
    // Invalid indexes and rows past rowCount go to the base class unchanged.
    const bool probe =
        index.isValid() && index.row() < rowCount() && isProbeAbort(frameAt(index.row()));
    if (!probe || (role != Qt::ForegroundRole && role != Qt::ToolTipRole))
        return IModelForDebug::data(index, role);
    if (role == Qt::ForegroundRole) return QBrush(kProbeAbortText);
    const QString note = tr(kProbeNote);
    const QVariant whole = IModelForDebug::data(index, Qt::ToolTipRole);
    // The note stands alone when the base class gives the cell no tooltip.
    return whole.isValid() ? note + QLatin1Char('\n') + whole.toString() : note;
}

void ModelForError::clearRows() { clearTable(); }

void ModelForError::timerEvent(QTimerEvent*) { poll(&IDevManager::takeErrorFrames, false, false); }
