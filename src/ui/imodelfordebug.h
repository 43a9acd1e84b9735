// IModelForDebug: the base of the debug page's two frame tables (ModelForLogging, the frame log,
// and ModelForError, the SDO aborts). Every 300 ms, while started, a table takes all frames the
// device manager logged since the last poll out of its queue and appends one row per frame:
// number, time, direction, remote flag, identifier, length and data bytes, all as text. Rows are
// numbered from 1, and from 0 after clearRows. exportCsv writes any item model (the page passes
// the filter proxy it shows) to a CSV file the user chooses.
//
// Threads: GUI thread. The device manager's queues are drained in one hand-over under their own
// mutexes; no lock is held while rows are built.
#pragma once

#include <QList>
#include <QStandardItemModel>

#include "canmsgrecord.h"

class IModelForDebug : public QStandardItemModel {
    Q_OBJECT
public:
    enum Column { No, Time, TR, Rtr, CobId, Len, Data, ColumnCount };
    // The frame log keeps the newest rows up to this many.
    static constexpr int kMaxRows = 20000;

    explicit IModelForDebug(QObject* parent = nullptr);

    // Polls every 300 ms from now on (nothing when already polling).
    void startUpdate();
    void stopUpdate();
    bool isUpdating() const { return timerId_ != 0; }
    // No rows; the next row appended is numbered 0.
    virtual void clearRows() = 0;

    // Asks for a file ("保存表格") and writes the header line and every row of model, each cell
    // followed by ",", as the model held them when the export began. Nothing is written when the
    // dialog is cancelled or the file cannot be opened.
    static void exportCsv(const QAbstractItemModel* model);

signals:
    // After a poll that appended rows.
    void updateShowData();

protected:
    using TakeFrames = void (*)(QList<CanMsgRecord>&);
    // One poll: takes the frames, appends their rows (received ones on a dark green background
    // when colourReceived), trims the table to kMaxRows from the top when bounded.
    void poll(TakeFrames take, bool colourReceived, bool bounded);
    void clearTable();

private:
    int timerId_ = 0;
    int rowCounter_ = 1;  // the number of the next row
};
