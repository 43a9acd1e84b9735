#include "imodelfordebug.h"

#include <QBrush>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include "imodal.h"

namespace {

constexpr int kPollMs = 300;
const QColor kReceivedBackground(19, 57, 44);

const char* const kHeaders[IModelForDebug::ColumnCount] = {"No.",   "Time", "TR",  "rtr",
                                                           "cobid", "len",  "data"};

// The display texts of a model: its header, then its rows.
QVector<QStringList> tableTexts(const QAbstractItemModel& model) {
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    QVector<QStringList> lines;
    lines.reserve(rows + 1);
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    lines.append(header);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) cells << model.data(model.index(r, c)).toString();
        lines.append(cells);
    }
    return lines;
}

}  // namespace

IModelForDebug::IModelForDebug(QObject* parent) : QStandardItemModel(0, ColumnCount, parent) {
    for (int c = 0; c < ColumnCount; ++c)
        setHorizontalHeaderItem(c, new QStandardItem(QString::fromLatin1(kHeaders[c])));
}

void IModelForDebug::startUpdate() {
    if (timerId_ == 0) timerId_ = startTimer(kPollMs, Qt::CoarseTimer);
}

void IModelForDebug::stopUpdate() {
    if (timerId_ == 0) return;
    killTimer(timerId_);
    timerId_ = 0;
}

void IModelForDebug::clearTable() {
    setRowCount(0);
    rowCounter_ = 0;
}

void IModelForDebug::poll(TakeFrames take, bool colourReceived, bool bounded) {
    QList<CanMsgRecord> frames;
    take(frames);
    if (frames.isEmpty()) return;

    const int first = rowCount();
    setRowCount(first + frames.size());
    {
        // The rows are filled quietly and announced by one change for the whole batch.
        const QSignalBlocker quiet(this);
        int row = first;
        for (const CanMsgRecord& frame : frames) {
            const QVariant cells[ColumnCount] = {
                QString::number(rowCounter_++),
                frame.time.toString(QStringLiteral("HH:mm:ss:zzz")),
                QString::number(frame.direction),
                QString::number(frame.remote ? 1 : 0),
                QStringLiteral("0x") + QString::number(frame.id, 16),
                QString::number(frame.data.size()),
                frame.data.toHex(' '),
            };
            const bool coloured = colourReceived && frame.direction == 0;
            for (int c = 0; c < ColumnCount; ++c) {
                auto* item = new QStandardItem;
                item->setData(cells[c], Qt::DisplayRole);
                if (coloured) item->setData(QBrush(kReceivedBackground), Qt::BackgroundRole);
                setItem(row, c, item);
            }
            ++row;
        }
    }
    emit dataChanged(index(first, 0), index(rowCount() - 1, ColumnCount - 1));

    if (bounded && rowCount() > kMaxRows) removeRows(0, rowCount() - kMaxRows);
    emit updateShowData();
}

void IModelForDebug::exportCsv(const QAbstractItemModel* model) {
    // Taken before the dialog: the polls that run meanwhile add and trim rows.
    const QVector<QStringList> lines = tableTexts(*model);
    const QString fileName = IModal::instance().saveFileName(
        nullptr, tr("保存表格"), QDir::currentPath() + QStringLiteral("/DebugConfig"),
        tr("csv File(*.csv)"));
    if (fileName.isEmpty()) return;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return;
    QTextStream out(&file);
    for (const QStringList& cells : lines) {
        if (cells.isEmpty()) continue;
        for (const QString& cell : cells) out << cell << ',';
        out << '\n';
    }
}
