// IModelForDebug: the base of the debug page's two frame tables (ModelForLogging, the frame log,
// and ModelForError, the SDO aborts). Every 300 ms, while started, a table takes all frames the
// device manager logged since the last poll out of its queue and appends one row per frame:
// number, time, direction, remote flag, identifier, length and data bytes, all as text. Rows are
// numbered from 1, and from 0 after clearRows. The data cell's tooltip holds its whole text, which
// the column's width may cut. exportCsv writes any item model (the page passes the filter proxy it
// shows) to a CSV file the user chooses.
//
// The rows are kept as frame records and their cells written when asked for, so trimming the
// oldest rows of a full table costs no more than the rows it drops (an item model of one object
// per cell looks each dropped cell up among all the others).
//
// Threads: GUI thread. The device manager's queues are drained in one hand-over under their own
// mutexes; no lock is held while rows are built.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <deque>

#include "canmsgrecord.h"

class IModelForDebug : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { No, Time, TR, Rtr, CobId, Len, Data, ColumnCount };
    // The frame log keeps the newest rows up to this many.
    static constexpr int kMaxRows = 20000;

    explicit IModelForDebug(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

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
    // row: 0 to rowCount() - 1.
    const CanMsgRecord& frameAt(int row) const { return rows_[size_t(row)].frame; }

private:
    struct Row {
        int number;
        bool coloured;  // drawn on the received frames' background
        CanMsgRecord frame;
    };

    std::deque<Row> rows_;
    int timerId_ = 0;
    int rowCounter_ = 1;  // the number of the next row
};
